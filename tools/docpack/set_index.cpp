// The set's index page: a table per month, weeks from Monday, whose days of the set link their
// web document (or build) and offer the build as a download. The page's content security policy
// forbids every request and lets only its own style and script (by hash) apply, so it loads
// nothing and sends nothing; its one script marks today.
#include "set_index.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "content_hash.h"
#include "set_plan.h"

namespace docpack {
namespace {

namespace chrono = std::chrono;

// policy() hashes these bytes, the newline after the opening parenthesis included, and
// write_index_html puts the same bytes between the style tags. The two must stay identical, as a
// browser drops an inline style whose hash is not the one the policy names.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; --ink: #111; --page: #fff; --line: #888; --mark: #0a4d8c; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #eee; --page: #161616; --line: #777; --mark: #7cc0ff; }
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--page); color: var(--ink);
  font: 1rem/1.4 system-ui, sans-serif; }
main { max-width: 46rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.6rem; margin: 0 0 0.5rem; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 0.5rem; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
th { font-size: 0.85rem; font-weight: 600; padding: 0.25rem 0; }
td { border: 1px solid var(--line); vertical-align: top; padding: 0.2rem; height: 3.6rem; }
td.off { color: var(--line); }
td a { color: var(--mark); display: block; }
a.read { font-size: 1.15rem; font-weight: 600; text-decoration: none; padding: 0.1rem 0; }
a.build { font-size: 0.8rem; overflow-wrap: anywhere; }
a:focus-visible { outline: 3px solid var(--mark); outline-offset: 1px; }
td.today { outline: 3px solid var(--mark); outline-offset: -3px; }
td.today .label { display: block; font-size: 0.75rem; font-weight: 600; }
.label { display: none; }
#today[hidden] { display: none; }
@media (max-width: 30rem) { main { padding: 0.4rem; } td { height: 3rem; padding: 0.1rem; }
  a.build { font-size: 0.7rem; } th abbr { text-decoration: none; } }
)";

// Marks the cell of today's date, when the set has it, and says so above the calendar.
constexpr std::string_view kScript = R"(
(function () {
  var now = new Date();
  function two(n) { return (n < 10 ? "0" : "") + n; }
  var key = now.getFullYear() + "-" + two(now.getMonth() + 1) + "-" + two(now.getDate());
  var cell = document.querySelector('td[data-date="' + key + '"]');
  if (!cell) return;
  cell.classList.add("today");
  var link = cell.querySelector("a");
  link.setAttribute("aria-current", "date");
  var note = document.getElementById("today");
  var to = note.querySelector("a");
  to.href = link.getAttribute("href");
  to.textContent = cell.getAttribute("data-heading");
  note.hidden = false;
})();
)";

// Nothing may be fetched, framed, submitted or sent; only the page's own style and script, named
// by their hashes, apply.
std::string policy() {
    // form-action and base-uri do not fall back to default-src, so each is named. A hash admits a
    // whole style or script element and not a style attribute or an inline event handler, so the
    // markup below must do without those.
    return "default-src 'none'; style-src " + policy_hash(kStyle) + "; script-src " +
           policy_hash(kScript) + "; form-action 'none'; base-uri 'none'";
}

// Both kinds of quote are replaced, so the result fits an attribute value as well as element text.
// Bytes of multi-byte UTF-8 characters pass through unchanged. Text must go through once: a second
// pass would escape the ampersands of the first.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A file name beside the page as a relative URL: every byte but letters, digits, '.', '-' and
// '_' percent-encoded, so that a DOS name with '#' or '%' still leads to its file.
std::string url_of(std::string_view name) {
    std::string out;
    for (char c : name) {
        // Where char is signed, a byte above 0x7F would reach the format as a negative int and
        // print as eight digits; as unsigned char it gives two.
        auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_') {
            out += c;
        } else {
            // Holds the percent sign, two digits and the ending null: '#' becomes %23.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        }
    }
    // A '/' is encoded too, so the name stays one file in the page's folder. What comes out needs
    // no further escaping inside an attribute.
    return "./" + out;
}

// The form must be the one kScript builds for today's date, since the script finds its cell by
// comparing the two as text.
std::string iso_date(chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// A build's name in a narrow cell breaks before its extension ("DEC21" / ".EXE") rather than
// anywhere inside it.
std::string breakable_at_extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A name without a dot, or with its one dot in front, has no stem to break after and stays
    // whole.
    if (dot == std::string::npos || dot == 0) return escaped(name);
    return escaped(name.substr(0, dot)) + "<wbr>" + escaped(name.substr(dot));
}

// kScript depends on this layout: it looks the cell up by data-date, shows data-heading in the
// note, and takes the cell's first link as the day's, so the read link must come before the build
// link.
std::string day_cell(const IndexDay& day) {
    const std::string heading = escaped(day.heading);
    const std::string number = std::to_string(static_cast<unsigned>(day.date.day()));
    std::string cell =
        "<td data-date=\"" + iso_date(day.date) + "\" data-heading=\"" + heading + "\">";
    const std::string about = heading + (day.sections.empty() ? "" : ": " + escaped(day.sections));
    // Without a web document the day number leads to the build itself, its label says so, and the
    // second link below is left out.
    const std::string& target = day.web.empty() ? day.build : day.web;
    cell += "<a class=\"read\" href=\"" + url_of(target) + "\" aria-label=\"" + about +
            (day.web.empty() ? ", build for DOS" : "") + "\" title=\"" + about + "\">" + number +
            "</a>";
    cell += "<span class=\"label\">today</span>";
    if (!day.web.empty()) {
        cell += "<a class=\"build\" href=\"" + url_of(day.build) + "\" download aria-label=\"" +
                escaped(day.build) + ", the build of " + heading + " for DOS, to download\">" +
                breakable_at_extension(day.build) + "</a>";
    }
    return cell + "</td>";
}

}  // namespace

// The dates may come in any order and `day` is asked by their original index. If several days
// shared a date, one of them would get the cell and the others none.
void write_index_html(const std::string& title, std::span<const chrono::year_month_day> dates,
                      const std::function<IndexDay(size_t)>& day,
                      const std::function<void(std::string_view)>& put) {
    std::vector<uint32_t> order(dates.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return dates[a] < dates[b]; });
    // The policy comes ahead of the style because a policy in a meta element does not govern what
    // precedes it.
    put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
        policy() +
        "\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        escaped(title) + "</title>\n<style>" + std::string(kStyle) +
        "</style>\n</head>\n<body>\n<main>\n<h1>" + escaped(title) + "</h1>\n" +
        "<p id=\"today\" hidden>Today: <a href=\"#\"></a></p>\n");
    // front() and back() below need at least one date.
    if (order.empty()) {
        put("</main>\n</body>\n</html>\n");
        return;
    }
    // Every month from the first date's to the last's gets a table, even one without a day of the
    // set: dates in December and February give three.
    chrono::year_month month = dates[order.front()].year() / dates[order.front()].month();
    const chrono::year_month last = dates[order.back()].year() / dates[order.back()].month();
    size_t next = 0;
    for (; month <= last; month += chrono::months(1)) {
        const std::string name = std::string(month_name(month.month())) + " " +
                                 std::to_string(static_cast<int>(month.year()));
        std::string id = iso_date(month / 1).substr(0, 7);
        // December 2025 gives m2025-12, which the table's aria-labelledby refers to.
        id.insert(0, 1, 'm');
        std::string page = "<h2 id=\"" + id + "\">" + name + "</h2>\n<table aria-labelledby=\"" +
                           id + "\">\n<thead><tr>";
        for (unsigned iso = 1; iso <= 7; ++iso) {  // weeks from Monday
            // The remainder turns ISO's 7 for Sunday into 0, where weekday counts from.
            const std::string_view weekday = weekday_name(chrono::weekday(iso % 7));
            page += "<th scope=\"col\"><abbr title=\"" + std::string(weekday) + "\">" +
                    std::string(weekday.substr(0, 3)) + "</abbr></th>";
        }
        page += "</tr></thead>\n<tbody>\n<tr>";
        const chrono::sys_days first = month / 1;
        // Blank cells before the 1st: none for a Monday, six for a Sunday. November 2025 starts on
        // a Saturday, 6, so (6 + 6) % 7 = 5.
        const unsigned lead = (chrono::weekday(first).iso_encoding() + 6) % 7;
        for (unsigned i = 0; i < lead; ++i) page += "<td class=\"off\"></td>";
        const unsigned length = static_cast<unsigned>((month / chrono::last).day());
        for (unsigned d = 1; d <= length; ++d) {
            const chrono::year_month_day date = month / d;
            // With five blanks, the 3rd gives (5 + 3 - 1) % 7 = 0 and opens a row, being a Monday.
            // The 1st is excepted, as its row is open already.
            if (d > 1 && (lead + d - 1) % 7 == 0) page += "</tr>\n<tr>";
            while (next < order.size() && dates[order[next]] < date) ++next;
            if (next < order.size() && dates[order[next]] == date) {
                // A cell is as long as its day's sections: written out at once.
                put(page);
                // Without this the markup already handed on would be written again with the next
                // piece.
                page.clear();
                put(day_cell(day(order[next])));
            } else {
                page += "<td class=\"off\">" + std::to_string(d) + "</td>";
            }
        }
        // Fills the last week: 31 days after no blanks leave 3 cells in the row, so four are
        // added; a remainder of 0 means the row is full.
        for (unsigned i = (lead + length) % 7; i != 0 && i < 7; ++i) {
            page += "<td class=\"off\"></td>";
        }
        page += "</tr>\n</tbody>\n</table>\n";
        put(page);
    }
    // The script runs as soon as it is parsed, so it must follow the cells and the note it looks
    // for.
    put("</main>\n<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n");
}

}  // namespace docpack
