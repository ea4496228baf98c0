// Charts drawn by qivview itself as inline SVG: bars with a title, labels on
// both axes and the numbers again as a table, for screen readers and for
// copying. No script, nothing loaded.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qiv::view {

struct ChartBar {
    std::string label;  // stored text (code page 437), escaped when drawn
    std::int64_t value = 0;
};

struct Chart {
    std::string id;     // unique on the page, for the caption's reference
    std::string title;  // also the figure's caption
    std::string xAxis;  // what the bars stand for ("Night", "Level", "Player")
    std::string yAxis;  // what their length counts
    std::vector<ChartBar> bars;
    bool across = false;  // bars lying across, their labels in front (long names)
};

// The chart as a <figure>: caption, drawing and the table of its numbers.
void writeChart(std::ostream& out, const Chart& chart);

}  // namespace qiv::view
