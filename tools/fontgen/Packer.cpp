#include "Packer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Page widths tried for an automatic size that need not be a power of two. Each trial costs the
// boxes times the free rectangles, so above SEARCHED_BOXES only a square page's width is
// tried, and the height the boxes reach on it is taken without a search for less.
constexpr int WIDTH_CANDIDATES = 64;
constexpr std::size_t SEARCHED_BOXES = 1000;

struct Rect
{
    int x, y, w, h;
};

bool contains(const Rect& a, const Rect& b)
{
    return b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h;
}

// One page's free space as the maximal free rectangles, which may overlap. Thousands of them
// stand on a page of thousands of boxes, and each box placed looks at every one several times
// (its fit, whether it is cut, whether what is cut off lies inside another): they are kept as
// columns of left, top, right and bottom edges, padded to groups of four with rectangles that
// nothing fits, meets or lies inside, and with SSE2 four are looked at in one step.
class MaxRects
{
public:
    MaxRects(int width, int height) { append({0, 0, width, height}); }

    // Best short side fit, the first of equals in the list's order; false when no free
    // rectangle holds w x h.
    bool insert(int w, int h, int& x, int& y)
    {
        const std::size_t best = bestFit(w, h);
        if (best == NONE)
            return false;
        x = left[best];
        y = top[best];
        place({x, y, w, h});
        return true;
    }

private:
    static constexpr std::size_t NONE = ~std::size_t(0);
    // The padding: an empty rectangle far past any page.
    static constexpr int FAR = 0x3FFFFFFF;

    // (short side left over) << 16 | long side left over: the order of best short side fit,
    // ties broken by the long side. Every side is below 2^15.
    static int fitKey(int shortSide, int longSide) { return shortSide << 16 | longSide; }

    std::size_t bestFit(int w, int h) const
    {
        std::size_t i = 0, best = NONE;
        int bestKey = INT_MAX;
#if defined(__SSE2__)
        // Per lane the least key and the first place it stood; then the least of the lanes,
        // the first place of equals.
        const __m128i ww = _mm_set1_epi32(w), hh = _mm_set1_epi32(h), none = _mm_set1_epi32(-1);
        __m128i leastKey = _mm_set1_epi32(INT_MAX), leastAt = _mm_set1_epi32(-1);
        __m128i at = _mm_setr_epi32(0, 1, 2, 3);
        for (; i < left.size(); i += 4, at = _mm_add_epi32(at, _mm_set1_epi32(4)))
        {
            const __m128i spareW = _mm_sub_epi32(_mm_sub_epi32(load(right, i), load(left, i)), ww);
            const __m128i spareH = _mm_sub_epi32(_mm_sub_epi32(load(bottom, i), load(top, i)), hh);
            const __m128i fits =
                _mm_and_si128(_mm_cmpgt_epi32(spareW, none), _mm_cmpgt_epi32(spareH, none));
            const __m128i wLess = _mm_cmplt_epi32(spareW, spareH);
            const __m128i shortSide = select(wLess, spareW, spareH);
            const __m128i longSide = select(wLess, spareH, spareW);
            const __m128i key = select(fits, _mm_or_si128(_mm_slli_epi32(shortSide, 16), longSide),
                                       _mm_set1_epi32(INT_MAX));
            const __m128i less = _mm_cmplt_epi32(key, leastKey);
            leastKey = select(less, key, leastKey);
            leastAt = select(less, at, leastAt);
        }
        alignas(16) int keys[4], places[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), leastKey);
        _mm_store_si128(reinterpret_cast<__m128i*>(places), leastAt);
        for (int lane = 0; lane < 4; ++lane)
        {
            if (keys[lane] == INT_MAX)
                continue;
            if (keys[lane] < bestKey || (keys[lane] == bestKey && std::size_t(places[lane]) < best))
            {
                bestKey = keys[lane];
                best = std::size_t(places[lane]);
            }
        }
#endif
        for (; i < left.size(); ++i)
        {
            const int spareW = right[i] - left[i] - w, spareH = bottom[i] - top[i] - h;
            if (spareW < 0 || spareH < 0)
                continue;
            const int key = fitKey(std::min(spareW, spareH), std::max(spareW, spareH));
            if (key < bestKey)
            {
                bestKey = key;
                best = i;
            }
        }
        return best;
    }

    // Whether some free rectangle of the list holds r.
    bool anyHolds(const Rect& r) const
    {
        std::size_t i = 0;
#if defined(__SSE2__)
        // Holds: left <= r's left, top <= r's top, right >= r's right, bottom >= r's bottom.
        const __m128i x0 = _mm_set1_epi32(r.x + 1), y0 = _mm_set1_epi32(r.y + 1);
        const __m128i x1 = _mm_set1_epi32(r.x + r.w - 1), y1 = _mm_set1_epi32(r.y + r.h - 1);
        for (; i < left.size(); i += 4)
        {
            const __m128i holds =
                _mm_and_si128(_mm_and_si128(_mm_cmplt_epi32(load(left, i), x0),
                                            _mm_cmplt_epi32(load(top, i), y0)),
                              _mm_and_si128(_mm_cmpgt_epi32(load(right, i), x1),
                                            _mm_cmpgt_epi32(load(bottom, i), y1)));
            if (_mm_movemask_epi8(holds) != 0)
                return true;
        }
#endif
        for (; i < left.size(); ++i)
            if (left[i] <= r.x && top[i] <= r.y && right[i] >= r.x + r.w && bottom[i] >= r.y + r.h)
                return true;
        return false;
    }

    void place(const Rect& used)
    {
        // The free rectangles the box cuts, in the list's order.
        cut.clear();
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i ux0 = _mm_set1_epi32(used.x), uy0 = _mm_set1_epi32(used.y);
        const __m128i ux1 = _mm_set1_epi32(used.x + used.w), uy1 = _mm_set1_epi32(used.y + used.h);
        for (; i < left.size(); i += 4)
        {
            const __m128i meets = _mm_and_si128(_mm_and_si128(_mm_cmplt_epi32(ux0, load(right, i)),
                                                              _mm_cmplt_epi32(load(left, i), ux1)),
                                                _mm_and_si128(_mm_cmplt_epi32(uy0, load(bottom, i)),
                                                              _mm_cmplt_epi32(load(top, i), uy1)));
            for (int lanes = _mm_movemask_ps(_mm_castsi128_ps(meets)); lanes != 0;
                 lanes &= lanes - 1)
                cut.push_back(i + std::size_t(__builtin_ctz(unsigned(lanes))));
        }
#endif
        for (; i < left.size(); ++i)
            if (used.x < right[i] && left[i] < used.x + used.w && used.y < bottom[i] &&
                top[i] < used.y + used.h)
                cut.push_back(i);

        made.clear();
        for (std::size_t c : cut)
        {
            const Rect f{left[c], top[c], right[c] - left[c], bottom[c] - top[c]};
            if (used.x > f.x)
                made.push_back({f.x, f.y, used.x - f.x, f.h});
            if (used.x + used.w < f.x + f.w)
                made.push_back({used.x + used.w, f.y, f.x + f.w - used.x - used.w, f.h});
            if (used.y > f.y)
                made.push_back({f.x, f.y, f.w, used.y - f.y});
            if (used.y + used.h < f.y + f.h)
                made.push_back({f.x, used.y + used.h, f.w, f.y + f.h - used.y - used.h});
        }
        // The others stay, in their order.
        std::size_t kept = cut.empty() ? count : cut.front();
        for (std::size_t k = 0; k < cut.size(); ++k)
        {
            const std::size_t from = cut[k] + 1, to = k + 1 < cut.size() ? cut[k + 1] : count;
            for (std::size_t j = from; j < to; ++j, ++kept)
            {
                left[kept] = left[j];
                top[kept] = top[j];
                right[kept] = right[j];
                bottom[kept] = bottom[j];
            }
        }
        resize(kept);
        // The kept rectangles are maximal among themselves already: only the new ones need
        // comparing, with each other and with the kept.
        fresh.clear();
        for (std::size_t m = 0; m < made.size(); ++m)
        {
            bool inside = anyHolds(made[m]);
            for (std::size_t j = 0; !inside && j < made.size(); ++j)
            {
                // Of two equal ones the first stays.
                inside =
                    j != m && contains(made[j], made[m]) && (!contains(made[m], made[j]) || j < m);
            }
            if (!inside)
                fresh.push_back(made[m]);
        }
        for (const Rect& r : fresh)
            append(r);
    }

    // count rectangles, the columns padded to a multiple of four.
    void resize(std::size_t n)
    {
        count = n;
        const std::size_t padded = (n + 3) / 4 * 4;
        left.resize(padded);
        top.resize(padded);
        right.resize(padded);
        bottom.resize(padded);
        for (std::size_t i = n; i < padded; ++i)
            left[i] = top[i] = right[i] = bottom[i] = FAR;
    }

    void append(const Rect& r)
    {
        resize(count + 1);
        left[count - 1] = r.x;
        top[count - 1] = r.y;
        right[count - 1] = r.x + r.w;
        bottom[count - 1] = r.y + r.h;
    }

#if defined(__SSE2__)
    static __m128i load(const std::vector<int>& column, std::size_t i)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(column.data() + i));
    }
    static __m128i select(__m128i mask, __m128i a, __m128i b)
    {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
#endif

    std::vector<int> left, top, right, bottom;
    std::size_t count = 0;
    std::vector<std::size_t> cut;
    std::vector<Rect> made, fresh;
};

int nextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p *= 2;
    return p;
}

struct Packing
{
    const std::vector<PackBox>& boxes;
    const std::vector<std::size_t>& order; // the boxes with area, largest first
    int sx, sy;

    // All boxes on one page of width x height; false when some does not fit.
    bool onePage(int width, int height, std::vector<PackBox>& placed) const
    {
        MaxRects page(width + sx, height + sy);
        for (std::size_t i : order)
        {
            PackBox& b = placed[i];
            if (!page.insert(b.width + sx, b.height + sy, b.x, b.y))
                return false;
            b.page = 0;
        }
        return true;
    }

    // Page after page of width x height, each taking what still fits of the boxes left.
    bool manyPages(int width, int height, std::vector<PackBox>& placed, int& pages,
                   std::size_t& tooLarge) const
    {
        std::vector<std::size_t> left = order;
        pages = 0;
        while (!left.empty())
        {
            MaxRects page(width + sx, height + sy);
            std::vector<std::size_t> next;
            for (std::size_t i : left)
            {
                PackBox& b = placed[i];
                if (page.insert(b.width + sx, b.height + sy, b.x, b.y))
                    b.page = pages;
                else
                    next.push_back(i);
            }
            if (next.size() == left.size())
            {
                tooLarge = left.front();
                return false;
            }
            left = std::move(next);
            ++pages;
        }
        pages = std::max(pages, 1);
        return true;
    }
};

int usedHeight(const std::vector<PackBox>& placed, const std::vector<std::size_t>& order)
{
    int used = 0;
    for (std::size_t i : order)
        used = std::max(used, placed[i].y + placed[i].height);
    return used;
}

// The least height from low to high (powers of two only, or not) at which every box fits a page
// of this width, or 0 when none does; placed holds that packing. The boxes packed on the
// tallest page reach some height, which bounds the search; for many boxes that height is taken
// as it is, since each trial costs the boxes times the free rectangles.
int smallestHeight(const Packing& packing, int width, int low, int high, bool powerOfTwo,
                   std::vector<PackBox>& placed)
{
    if (!packing.onePage(width, high, placed))
        return 0;
    int reached = std::max(low, usedHeight(placed, packing.order));
    if (powerOfTwo)
        reached = nextPowerOfTwo(reached);
    if (packing.order.size() > SEARCHED_BOXES || powerOfTwo)
        return reached;
    std::vector<PackBox> trial = placed;
    high = reached;
    // Whether a page holds them grows with its height, near enough for a search.
    while (low < high)
    {
        const int mid = low + (high - low) / 2;
        if (packing.onePage(width, mid, trial))
        {
            high = mid;
            placed = trial;
        }
        else
            low = mid + 1;
    }
    return high;
}

} // namespace

bool packBoxes(std::vector<PackBox>& boxes, const PackSettings& settings, PackLayout& layout,
               std::string& error)
{
    const int sx = settings.spacing[0], sy = settings.spacing[1];
    std::vector<std::size_t> order;
    double area = 0, glyphArea = 0;
    int widest = 1, tallest = 1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        PackBox& b = boxes[i];
        b.x = b.y = b.page = 0;
        if (b.width <= 0 || b.height <= 0)
            continue;
        order.push_back(i);
        area += double(b.width + sx) * (b.height + sy);
        glyphArea += double(b.width) * b.height;
        widest = std::max(widest, b.width);
        tallest = std::max(tallest, b.height);
    }
    // Largest first: the tallest, then the widest.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b)
                     {
                         const PackBox &p = boxes[a], &q = boxes[b];
                         const int pl = std::max(p.width, p.height),
                                   ql = std::max(q.width, q.height);
                         if (pl != ql)
                             return pl > ql;
                         return std::min(p.width, p.height) > std::min(q.width, q.height);
                     });
    const Packing packing{boxes, order, sx, sy};
    const int maxWidth = settings.width, maxHeight = settings.height;
    for (std::size_t i : order)
    {
        if (boxes[i].width > maxWidth || boxes[i].height > maxHeight)
        {
            error = "box " + std::to_string(i) + " (" + std::to_string(boxes[i].width) + "x" +
                    std::to_string(boxes[i].height) + ") does not fit a " +
                    std::to_string(maxWidth) + "x" + std::to_string(maxHeight) + " page";
            return false;
        }
    }

    int width = maxWidth, height = maxHeight;
    bool single = false;
    if (settings.autoSize && order.empty())
    {
        // Nothing with area: the smallest page there is.
        width = height = 1;
        single = true;
    }
    if (settings.autoSize && !order.empty() && settings.planes == 1)
    {
        std::vector<PackBox> trial = boxes, best;
        double bestArea = 0;
        auto consider = [&](int w, int h)
        {
            const double a = double(w) * h;
            // Of two equal areas the squarer page.
            if (best.empty() || a < bestArea ||
                (a == bestArea && std::abs(w - h) < std::abs(width - height)))
            {
                best = trial;
                bestArea = a;
                width = w;
                height = h;
            }
        };
        const int side = int(std::ceil(std::sqrt(area)));
        if (settings.square)
        {
            const int low = std::max({widest, tallest, side});
            for (int s = settings.powerOfTwo ? nextPowerOfTwo(low) : low;
                 s <= std::min(maxWidth, maxHeight) && best.empty();
                 s = settings.powerOfTwo ? s * 2 : s + std::max(1, s / 64))
            {
                if (packing.onePage(s, s, trial))
                    consider(s, s);
            }
        }
        else
        {
            std::vector<int> widths;
            const bool many = order.size() > SEARCHED_BOXES;
            if (settings.powerOfTwo)
            {
                // For many boxes only the two powers of two around a square page's side.
                const int square = nextPowerOfTwo(side);
                for (int w = nextPowerOfTwo(widest); w <= maxWidth; w *= 2)
                {
                    if (!many || w == square || w * 2 == square)
                        widths.push_back(w);
                }
            }
            else if (many)
                widths.push_back(std::clamp(side, widest, maxWidth));
            else
            {
                const int from = std::max(widest, side / 2), to = std::min(maxWidth, side * 2);
                const int step = std::max(1, (to - from) / WIDTH_CANDIDATES);
                for (int w = from; w <= to; w += step)
                    widths.push_back(w);
            }
            for (int w : widths)
            {
                const int low = std::max(tallest, int(std::ceil(area / (w + sx))) - sy);
                if (low > maxHeight)
                    continue;
                const int h =
                    smallestHeight(packing, w, low, maxHeight, settings.powerOfTwo, trial);
                if (h != 0)
                    consider(w, h);
            }
        }
        if (!best.empty())
        {
            boxes = std::move(best);
            single = true;
        }
        else
        {
            // Several pages of the largest size allowed.
            width = maxWidth;
            height = maxHeight;
        }
    }
    int pages = 1;
    if (settings.planes > 1 && !order.empty())
    {
        // Planes are pages of their own: the smallest size (growing from a square that would
        // hold the planes' share of the area) on which the boxes take at most `planes` of them,
        // or as many of the largest pages as they need.
        const int planes = settings.planes;
        std::size_t tooLarge = 0;
        int planeCount = 0;
        bool found = false;
        if (settings.autoSize)
        {
            int w = std::max(widest, int(std::ceil(std::sqrt(area / planes))));
            int h = std::max(tallest, w);
            for (int trial = 0; trial < 200 && !found; ++trial)
            {
                int pw = settings.powerOfTwo ? nextPowerOfTwo(w) : w;
                int ph = settings.powerOfTwo ? nextPowerOfTwo(h) : h;
                if (settings.square)
                    pw = ph = std::max(pw, ph);
                if (pw > maxWidth || ph > maxHeight)
                    break;
                if (packing.manyPages(pw, ph, boxes, planeCount, tooLarge) && planeCount <= planes)
                {
                    found = true;
                    width = pw;
                    height = ph;
                    break;
                }
                // Grow the shorter side, by a power of two or by a twentieth.
                int& grow = (settings.powerOfTwo ? pw <= ph : w <= h) ? w : h;
                grow =
                    settings.powerOfTwo ? nextPowerOfTwo(grow) * 2 : grow + std::max(1, grow / 20);
            }
        }
        if (!found)
        {
            width = maxWidth;
            height = maxHeight;
            if (!packing.manyPages(width, height, boxes, planeCount, tooLarge))
            {
                error = "box " + std::to_string(tooLarge) + " does not fit a " +
                        std::to_string(width) + "x" + std::to_string(height) + " page";
                return false;
            }
        }
        for (std::size_t i : order)
        {
            boxes[i].plane = boxes[i].page % planes;
            boxes[i].page /= planes;
        }
        pages = (planeCount + planes - 1) / planes;
        single = true;
        glyphArea /= planes;
    }
    if (!single)
    {
        std::size_t tooLarge = 0;
        if (!packing.manyPages(width, height, boxes, pages, tooLarge))
        {
            error = "box " + std::to_string(tooLarge) + " does not fit a " + std::to_string(width) +
                    "x" + std::to_string(height) + " page";
            return false;
        }
    }
    layout.width = width;
    layout.height = height;
    layout.pages = pages;
    layout.fill = glyphArea / (double(width) * height * pages);
    return true;
}
