/*
 * Draws a bar chart as inline SVG and repeats its numbers in an HTML table. writeChart first finds
 * the scale, the highest value but at least 1, and hands it to the upright or the sideways
 * drawing, where each bar's length is its value's share of that scale. The table follows from the
 * same bars. All of it goes straight to the stream in page order, and nothing is kept between two
 * charts.
 */
#include "viewer/svg_chart.hpp"

#include <algorithm>
#include <cstdio>

#include "viewer/view.hpp"

namespace qiv::view {

namespace {

constexpr int kWidth = 640;
constexpr const char* kBarColour = "#5f5";
constexpr const char* kAxisColour = "#aaa";

// Rounds to one decimal, so 9.333 becomes 9.3. The decimal sign follows the C locale, and SVG
// needs a point there.
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The words must come already escaped, since they go out as they stand. So does extra, which lands
// inside the tag and must start with a space.
void text(std::ostream& out, double x, double y, const char* anchor, const std::string& escaped,
          const char* extra = "") {
    out << "<text x=\"" << num(x) << "\" y=\"" << num(y) << "\" text-anchor=\"" << anchor << "\"" << extra << ">"
        << escaped << "</text>\n";
}

// Bars standing up from the x axis, one per label; a label under every
// few bars so that they never crowd.
void standing(std::ostream& out, const Chart& c, std::int64_t top) {
    const double left = 70, right = kWidth - 10, up = 10, base = 240, height = 300;
    out << "<svg viewBox=\"0 0 " << kWidth << " " << height << "\" role=\"img\" aria-labelledby=\"" << c.id
        << "\">\n";
    const double step = (right - left) / static_cast<double>(std::max<std::size_t>(c.bars.size(), 1));
    // A sixth of the bars, rounded up, so at most six labels are drawn: 60 bars give 65 / 6 = 10,
    // and bars 0, 10, 20 and on to 50 get one.
    const std::size_t every = std::max<std::size_t>(1, (c.bars.size() + 5) / 6);
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
        // SVG allows no negative height, so a value below zero gets a flat bar; the table still
        // shows the number.
        const double h = (base - up) * static_cast<double>(std::max<std::int64_t>(c.bars[i].value, 0)) /
                         static_cast<double>(top);
        const double x = left + step * static_cast<double>(i);
        // The cap keeps a few bars from turning into blocks: 3 bars have a step of 186.7 but stay
        // 40 wide, centred in it.
        const double w = std::min(step * 0.7, 40.0);
        out << "<rect x=\"" << num(x + (step - w) / 2) << "\" y=\"" << num(base - h) << "\" width=\"" << num(w)
            << "\" height=\"" << num(h) << "\" fill=\"" << kBarColour << "\"/>\n";
        if (i % every == 0) text(out, x + step / 2, base + 18, "middle", htmlEscape(c.bars[i].label));
    }
    for (const std::int64_t tick : {std::int64_t{0}, top / 2, top}) {
        const double y = base - (base - up) * static_cast<double>(tick) / static_cast<double>(top);
        text(out, left - 6, y + 5, "end", std::to_string(tick));
    }
    out << "<path d=\"M" << left << " " << up << "V" << base << "H" << right << "\" fill=\"none\" stroke=\""
        << kAxisColour << "\"/>\n";
    text(out, (left + right) / 2, height - 12, "middle", htmlEscape(c.xAxis));
    text(out, 16, (up + base) / 2, "middle", htmlEscape(c.yAxis),
         (" transform=\"rotate(-90 16 " + num((up + base) / 2) + ")\"").c_str());
    out << "</svg>\n";
}

// Bars lying along the x axis, their labels before them.
void lying(std::ostream& out, const Chart& c, std::int64_t top) {
    const double left = 230, right = kWidth - 70, row = 26, up = 10;
    const double base = up + row * static_cast<double>(c.bars.size()), height = base + 50;
    out << "<svg viewBox=\"0 0 " << kWidth << " " << num(height) << "\" role=\"img\" aria-labelledby=\"" << c.id
        << "\">\n";
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
        const double y = up + row * static_cast<double>(i);
        const double w = (right - left) * static_cast<double>(std::max<std::int64_t>(c.bars[i].value, 0)) /
                         static_cast<double>(top);
        out << "<rect x=\"" << left << "\" y=\"" << num(y + 4) << "\" width=\"" << num(w) << "\" height=\""
            << num(row - 8) << "\" fill=\"" << kBarColour << "\"/>\n";
        const std::string& label = c.bars[i].label;  // cut to its room
        // The cut comes before the escaping, so it can't split an entity. A label of 25 characters
        // keeps 23 and gets the ellipsis.
        text(out, left - 6, y + row / 2 + 5, "end",
             label.size() > 24 ? htmlEscape(label.substr(0, 23)) + "\u2026" : htmlEscape(label));
        text(out, left + w + 6, y + row / 2 + 5, "start", std::to_string(c.bars[i].value));
    }
    out << "<path d=\"M" << left << " " << up << "V" << num(base) << "H" << right << "\" fill=\"none\" stroke=\""
        << kAxisColour << "\"/>\n";
    // The axes change places here: the bars' length runs along the bottom, so yAxis is written
    // there and xAxis up the side.
    text(out, (left + right) / 2, base + 20, "middle", htmlEscape(c.yAxis));
    text(out, 16, (up + base) / 2, "middle", htmlEscape(c.xAxis),
         (" transform=\"rotate(-90 16 " + num((up + base) / 2) + ")\"").c_str());
    out << "</svg>\n";
}

}  // namespace

void writeChart(std::ostream& out, const Chart& c) {
    // Starting at 1 keeps the drawings from dividing by zero when there are no bars or all are 0.
    std::int64_t top = 1;
    for (const ChartBar& b : c.bars) top = std::max(top, b.value);
    if (!c.across && top % 2 != 0 && top > 1) ++top;  // a middle tick on a whole number
    out << "<figure>\n<figcaption id=\"" << c.id << "\">" << htmlEscape(c.title) << "</figcaption>\n";
    if (c.across) lying(out, c, top);
    else standing(out, c, top);
    out << "<div class=\"box\"><table>\n<thead><tr><th>" << htmlEscape(c.xAxis) << "</th><th class=\"n\">"
        << htmlEscape(c.yAxis) << "</th></tr></thead>\n<tbody>\n";
    for (const ChartBar& b : c.bars)
        out << "<tr><td>" << htmlEscape(b.label) << "</td><td class=\"n\">" << b.value << "</td></tr>\n";
    out << "</tbody>\n</table></div>\n</figure>\n";
}

}  // namespace qiv::view
