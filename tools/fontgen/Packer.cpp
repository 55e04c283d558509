#include "Packer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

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

bool intersects(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// One page's free space as the maximal free rectangles, which may overlap.
class MaxRects
{
public:
    MaxRects(int width, int height) { free.push_back({0, 0, width, height}); }

    // Best short side fit; false when no free rectangle holds w x h.
    bool insert(int w, int h, int& x, int& y)
    {
        int bestShort = INT_MAX, bestLong = INT_MAX;
        const Rect* best = nullptr;
        for (const Rect& f : free)
        {
            if (w > f.w || h > f.h)
                continue;
            const int shortSide = std::min(f.w - w, f.h - h);
            const int longSide = std::max(f.w - w, f.h - h);
            if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong))
            {
                bestShort = shortSide;
                bestLong = longSide;
                best = &f;
            }
        }
        if (!best)
            return false;
        x = best->x;
        y = best->y;
        place({x, y, w, h});
        return true;
    }

private:
    void place(const Rect& used)
    {
        std::vector<Rect> kept, made;
        for (const Rect& f : free)
        {
            if (!intersects(f, used))
            {
                kept.push_back(f);
                continue;
            }
            if (used.x > f.x)
                made.push_back({f.x, f.y, used.x - f.x, f.h});
            if (used.x + used.w < f.x + f.w)
                made.push_back({used.x + used.w, f.y, f.x + f.w - used.x - used.w, f.h});
            if (used.y > f.y)
                made.push_back({f.x, f.y, f.w, used.y - f.y});
            if (used.y + used.h < f.y + f.h)
                made.push_back({f.x, used.y + used.h, f.w, f.y + f.h - used.y - used.h});
        }
        // The kept rectangles are maximal among themselves already: only the new ones need
        // comparing, with each other and with the kept.
        std::vector<Rect> fresh;
        for (std::size_t i = 0; i < made.size(); ++i)
        {
            bool inside = std::any_of(kept.begin(), kept.end(),
                                      [&](const Rect& k) { return contains(k, made[i]); });
            for (std::size_t j = 0; !inside && j < made.size(); ++j)
            {
                // Of two equal ones the first stays.
                inside =
                    j != i && contains(made[j], made[i]) && (!contains(made[i], made[j]) || j < i);
            }
            if (!inside)
                fresh.push_back(made[i]);
        }
        free = std::move(kept);
        free.insert(free.end(), fresh.begin(), fresh.end());
    }

    std::vector<Rect> free;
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
