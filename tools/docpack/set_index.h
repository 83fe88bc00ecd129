// The index page of a set: one self-contained HTML file with the set's month or months as a
// calendar, each day linking its web document and its build, and today's day marked.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace docpack {

struct IndexDay {
    std::chrono::year_month_day date;
    std::string heading;   // the day's date heading
    std::string build;     // file name of its build, beside the page
    std::string web;       // file name of its web document, or "" when it has none
    std::string sections;  // what the day holds, as the plan names it
};

// The page, handed to `put` a piece at a time; it asks for nothing over the network and works
// from file://. `dates` are the days' dates; `day(i)` gives day i whole, asked once a day as
// its cell is written, so that a set of many days never holds every day's sections at once.
void write_index_html(const std::string& title, std::span<const std::chrono::year_month_day> dates,
                      const std::function<IndexDay(size_t)>& day,
                      const std::function<void(std::string_view)>& put);

}  // namespace docpack
