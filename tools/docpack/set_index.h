// The index page of a set: one self-contained HTML file with the set's month or months as a
// calendar, each day linking its web document and its build, and today's day marked.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace docpack {

struct IndexDay {
    std::chrono::year_month_day date;
    std::string heading;   // the day's date heading
    std::string build;     // file name of its build, beside the page
    std::string web;       // file name of its web document, or "" when it has none
    std::string sections;  // what the day holds, as the plan names it
};

// The page; it asks for nothing over the network and works from file://.
std::string make_index_html(const std::string& title, std::vector<IndexDay> days);

}  // namespace docpack
