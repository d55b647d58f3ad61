#include "extract/region_count.h"

#include "extract/extraction.h"
#include "extract/pass_types.h"
#include "extract/star_list.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace nocturo {

namespace extract {

void checkCollector(const StarCollector* stars, int width, int height) {
    if (stars && (stars->source().width() < width || stars->source().height() < height))
        throw std::invalid_argument("CountStars: the star list's picture is smaller than the mark image");
}

}  // namespace extract

namespace {

// The 4-connected region of exact red (255, 0, 0) that holds (x, y) turns blue: a scan-line
// fill over the bytes with a stack that the count reuses for all its regions.
// Where the fill reports the runs it turns blue: nowhere for the plain count (the calls vanish),
// the star list's collector when one is asked for.
struct NoStarSink {
    void begin(int, int) {}
    void run(int, int, int) {}
    void end() {}
};

struct CollectorSink {
    StarCollector& c;
    void begin(int x, int y) { c.beginStar(x, y); }
    void run(int y, int l, int r) { c.addRun(y, l, r); }
    void end() { c.endStar(); }
};

class RedRegionFill {
public:
    explicit RedRegionFill(WorkImage& marks) : m_(marks) {}

    template <class Sink>
    void fill(int x, int y, Sink& sink) {
        if (!isRed(x, y)) return;
        stack_.clear();
        stack_.push_back({x, y});
        while (!stack_.empty()) {
            const Seed s = stack_.back();
            stack_.pop_back();
            if (!isRed(s.x, s.y)) continue;
            int l = s.x, r = s.x;
            while (l > 0 && isRed(l - 1, s.y)) --l;
            while (r + 1 < m_.width() && isRed(r + 1, s.y)) ++r;
            std::uint8_t* row = m_.row(s.y);
            for (int i = l; i <= r; ++i) {
                row[3 * i] = 255;  // blue
                row[3 * i + 2] = 0;
            }
            sink.run(s.y, l, r);
            for (int ny : {s.y - 1, s.y + 1}) {
                if (ny < 0 || ny >= m_.height()) continue;
                bool inRun = false;
                for (int i = l; i <= r; ++i) {
                    const bool red = isRed(i, ny);
                    if (red && !inRun) stack_.push_back({i, ny});
                    inRun = red;
                }
            }
        }
    }

private:
    struct Seed {
        int x, y;
    };
    bool isRed(int x, int y) const {
        const std::uint8_t* p = m_.row(y) + 3 * static_cast<std::ptrdiff_t>(x);
        return p[0] == 0 && p[1] == 0 && p[2] == 255;
    }
    WorkImage& m_;
    std::vector<Seed> stack_;
};

// The labelling scan (rows 1 and below) and the count of green seeds (all rows) in one pass:
// a fill only turns exact red into blue, neither of which counts, so counting a pixel when the
// scan passes it gives the same total as counting after the labelling.
template <class Sink>
int countAll(WorkImage& MarkImage, int WorkWidth, int WorkHeight, Sink& sink) {
    int count = 0;
    RedRegionFill regions(MarkImage);
    for (int y = 0; y < WorkHeight; ++y) {
        std::uint8_t* row = MarkImage.row(y);
        int x = 0;
        auto visit = [&](int px) {
            const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(px);
            const int green = p[1], red = p[2];
            if (y >= 1 && red > 128 && green < 128) {
                sink.begin(px, y);
                regions.fill(px, y, sink);
                extract::putPixel(row + 3 * static_cast<std::ptrdiff_t>(px), extract::kMarkGreen);
                sink.end();
                ++count;
            } else if (green > 128 && red < 128) {
                sink.begin(px, y);
                sink.end();
                ++count;
            }
        };
        // Most of the image is black: skip eight pixels (24 bytes) at a time while they are zero.
        for (; x + 8 <= WorkWidth; x += 8) {
            std::uint64_t w[3];
            std::memcpy(w, row + 3 * static_cast<std::ptrdiff_t>(x), sizeof w);
            if ((w[0] | w[1] | w[2]) == 0) continue;
            for (int i = 0; i < 8; ++i) visit(x + i);
        }
        for (; x < WorkWidth; ++x) visit(x);
    }
    return count;
}

}  // namespace

int CountStars(WorkImage& MarkImage, int WorkWidth, int WorkHeight, StarCollector* stars) {
    if (WorkWidth <= 0 || WorkHeight <= 0) return 0;
    if (MarkImage.width() < WorkWidth || MarkImage.height() < WorkHeight)
        throw std::invalid_argument("CountStars: the mark image is smaller than the picture");
    extract::checkCollector(stars, WorkWidth, WorkHeight);
    // The plain count runs the code it always ran; the calls to the empty sink vanish.
    if (stars) {
        CollectorSink sink{*stars};
        return countAll(MarkImage, WorkWidth, WorkHeight, sink);
    }
    NoStarSink sink;
    return countAll(MarkImage, WorkWidth, WorkHeight, sink);
}

}  // namespace nocturo
