#include "plot_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "record_fields.h"

namespace ovextool {

namespace {

constexpr double kBaseHeight = 540;
constexpr double kLeft = 80, kTop = 50, kBottom = 70;
constexpr double kPlotWidth = 560;

const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// Length of the well-formed UTF-8 sequence at p (n bytes left), or 0.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    std::size_t len = c < 0x80                 ? 1
                      : c >= 0xC2 && c <= 0xDF ? 2
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xF0 && c <= 0xF4 ? 4
                                               : 0;
    if (len == 0 || len > n) return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) || (c == 0xF0 && p[1] < 0x90) ||
        (c == 0xF4 && p[1] > 0x8F))
        return 0;
    return len;
}

// text as XML character data: markup characters escaped, control characters
// dropped, and each byte that is not part of well-formed UTF-8 (a database text
// in a single-byte code page) replaced by U+FFFD, so the file stays well-formed.
std::string Escape(const std::string& raw) {
    std::string text;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t len = Utf8SequenceLength(p + i, raw.size() - i);
        if (len == 0) {
            text += "\xEF\xBF\xBD";
            ++i;
        } else {
            text.append(raw, i, len);
            i += len;
        }
    }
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
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
        }
    }
    return out;
}

std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

struct Range {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    void Add(double v) {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    bool Empty() const { return min > max; }
};

// A tick spacing of 1, 2 or 5 times a power of ten giving about five ticks;
// the range is widened to whole ticks.
double NiceStep(Range& r) {
    if (r.Empty()) r = {0, 1};
    if (r.max - r.min < 1e-9) {
        r.min -= 1;
        r.max += 1;
    }
    double raw = (r.max - r.min) / 5;
    double power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    r.min = std::floor(r.min / step) * step;
    r.max = std::ceil(r.max / step) * step;
    return step;
}

struct Point {
    double timePercent;
    double limit;
};

// The percentage of time is drawn on a scale logarithmic in 100 - p, so that
// 90, 99, 99.9 and 99.99 % lie evenly apart: limits change most near 100 %.
// 100 % itself sits one decade past the closest approach in the data.
class TimeScale {
  public:
    explicit TimeScale(const std::vector<Point>& points) {
        double closest = 1;
        bool any = false;
        for (const Point& p : points) {
            const double gap = 100 - p.timePercent;
            if (gap > 0 && (!any || gap < closest)) closest = gap;
            any = any || gap > 0;
        }
        floorGap_ = std::pow(10, std::floor(std::log10(closest)) - 1);
        last_ = -std::log10(floorGap_);
        first_ = last_ - 1;
        for (const Point& p : points)
            first_ = std::min(first_, std::floor(Position(p.timePercent)));
    }
    // Position on the scale: decades of closeness to 100 %.
    double Position(double percent) const {
        return -std::log10(std::max(100 - percent, floorGap_));
    }
    double First() const { return first_; }
    double Last() const { return last_; }
    // The percentage at a whole decade of the scale; the last one is 100.
    double PercentAt(double position) const {
        return position >= last_ ? 100 : 100 - std::pow(10, -position);
    }

  private:
    double floorGap_ = 0.1;
    double first_ = -2, last_ = 1;
};

std::vector<Point> Plottable(const Mask& mask) {
    std::vector<Point> points;
    for (const stOvexMaskStep& s : mask.steps) {
        if (Present(s.timePercent) && Present(s.ovexValue))
            points.push_back({s.timePercent, s.ovexValue});
    }
    return points;
}

std::string LegendText(const Mask& mask) {
    const stOvexExams& r = mask.record;
    std::string text = "mask " + (PresentNumber(r.maskId) ? std::to_string(r.maskId) : "?");
    if (r.rrReference[0]) text += " " + std::string(r.rrReference);
    if (Present(r.rfDiam)) text += ", rfDiam " + FormatNumber(r.rfDiam);
    return text;
}

// Where everything goes: the scales of both axes and the image's size, which
// grows with the legend beside the plot and below it as the list grows.
struct Layout {
    explicit Layout(const std::vector<Mask>& masks) : time(AllPoints(masks)) {
        std::size_t longestLegend = 0;
        for (const Mask& mask : masks) {
            for (const Point& p : Plottable(mask)) {
                y.Add(p.limit);
                anyPoint = true;
            }
            longestLegend = std::max(longestLegend, LegendText(mask).size());
        }
        yStep = NiceStep(y);
        width = kLeft + kPlotWidth + 60 + 7.0 * static_cast<double>(longestLegend);
        height = std::max(kBaseHeight, kTop + 30 + 18 * static_cast<double>(masks.size()));
        plotHeight = height - kTop - kBottom;
    }
    double X(double percent) const {
        return kLeft +
               (time.Position(percent) - time.First()) / (time.Last() - time.First()) * kPlotWidth;
    }
    double Y(double limit) const { return kTop + (y.max - limit) / (y.max - y.min) * plotHeight; }

    static std::vector<Point> AllPoints(const std::vector<Mask>& masks) {
        std::vector<Point> all;
        for (const Mask& mask : masks) {
            for (const Point& p : Plottable(mask)) all.push_back(p);
        }
        return all;
    }

    TimeScale time;
    Range y;
    double yStep = 1;
    bool anyPoint = false;
    double width = 0, height = 0, plotHeight = 0;
};

const char* Colour(std::size_t mask) {
    return kColours[mask % (sizeof kColours / sizeof kColours[0])];
}

// Grid, ticks, frame and axis labels.
void WriteAxes(std::ostream& out, const Layout& l) {
    out << "  <g class=\"axes\" stroke=\"#dddddd\">\n";
    for (double position = l.time.First(); position <= l.time.Last() + 0.5; position += 1) {
        const double v = l.time.PercentAt(position);
        out << "    <line x1=\"" << Num(l.X(v)) << "\" y1=\"" << kTop << "\" x2=\"" << Num(l.X(v))
            << "\" y2=\"" << kTop + l.plotHeight << "\"/>\n"
            << "    <text x=\"" << Num(l.X(v)) << "\" y=\"" << kTop + l.plotHeight + 18
            << "\" text-anchor=\"middle\" stroke=\"none\" fill=\"black\">" << FormatNumber(v)
            << "</text>\n";
    }
    for (double v = l.y.min; v <= l.y.max + l.yStep / 2; v += l.yStep) {
        out << "    <line x1=\"" << kLeft << "\" y1=\"" << Num(l.Y(v)) << "\" x2=\""
            << kLeft + kPlotWidth << "\" y2=\"" << Num(l.Y(v)) << "\"/>\n"
            << "    <text x=\"" << kLeft - 8 << "\" y=\"" << Num(l.Y(v) + 4)
            << "\" text-anchor=\"end\" stroke=\"none\" fill=\"black\">" << FormatNumber(v)
            << "</text>\n";
    }
    out << "  </g>\n"
        << "  <rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth
        << "\" height=\"" << l.plotHeight << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "  <text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << l.height - 25
        << "\" text-anchor=\"middle\">Percentage of time (timePercent, %; logarithmic in 100 - "
           "p)</text>\n"
        << "  <text transform=\"translate(22 " << kTop + l.plotHeight / 2
        << ") rotate(-90)\" text-anchor=\"middle\">Limit value (ovexValue)</text>\n";
    if (!l.anyPoint) {
        out << "  <text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kTop + l.plotHeight / 2
            << "\" text-anchor=\"middle\">no step to plot</text>\n";
    }
}

// One step curve per mask: each limit holds from its percentage of time up to
// the next step's. Every point carries its values.
void WriteCurves(std::ostream& out, const Layout& l, const std::vector<Mask>& masks) {
    for (std::size_t m = 0; m < masks.size(); ++m) {
        const char* colour = Colour(m);
        const std::vector<Point> points = Plottable(masks[m]);
        out << "  <g class=\"mask\" data-mask-id=\"" << masks[m].record.maskId << "\">\n";
        if (!points.empty()) {
            out << "    <path fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\" d=\"M "
                << Num(l.X(points[0].timePercent)) << " " << Num(l.Y(points[0].limit));
            for (std::size_t i = 1; i < points.size(); ++i) {
                out << " H " << Num(l.X(points[i].timePercent)) << " V "
                    << Num(l.Y(points[i].limit));
            }
            out << "\"/>\n";
        }
        for (const Point& p : points) {
            out << "    <circle cx=\"" << Num(l.X(p.timePercent)) << "\" cy=\"" << Num(l.Y(p.limit))
                << "\" r=\"3\" fill=\"" << colour << "\" data-time-percent=\""
                << FormatNumber(p.timePercent) << "\" data-limit=\"" << FormatNumber(p.limit)
                << "\"><title>" << Escape(LegendText(masks[m])) << ": "
                << FormatNumber(p.timePercent) << " %, " << FormatNumber(p.limit)
                << "</title></circle>\n";
        }
        out << "  </g>\n";
    }
}

// The legend beside the plot, one line per mask in its curve's colour.
void WriteLegend(std::ostream& out, const std::vector<Mask>& masks) {
    const double legendX = kLeft + kPlotWidth + 20;
    out << "  <g class=\"legend\">\n";
    for (std::size_t m = 0; m < masks.size(); ++m) {
        const double ly = kTop + 10 + 18 * static_cast<double>(m);
        out << "    <line x1=\"" << legendX << "\" y1=\"" << ly << "\" x2=\"" << legendX + 20
            << "\" y2=\"" << ly << "\" stroke=\"" << Colour(m) << "\" stroke-width=\"2\"/>\n"
            << "    <text x=\"" << legendX + 26 << "\" y=\"" << ly + 4 << "\">"
            << Escape(LegendText(masks[m])) << "</text>\n";
    }
    out << "  </g>\n";
}

}  // namespace

void WriteStepPlot(std::ostream& out, const std::vector<Mask>& masks, const std::string& title) {
    const Layout layout(masks);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << layout.width << "\" height=\""
        << layout.height << "\" viewBox=\"0 0 " << layout.width << " " << layout.height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "  <title>" << Escape(title) << "</title>\n"
        << "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "  <text x=\"" << kLeft << "\" y=\"28\" font-size=\"15\">" << Escape(title)
        << "</text>\n";
    WriteAxes(out, layout);
    WriteCurves(out, layout, masks);
    WriteLegend(out, masks);
    out << "</svg>\n";
}

}  // namespace ovextool
