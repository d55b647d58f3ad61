// The memo of the star pixels' colour round trips: a remembered colour gives back the bytes of
// the plain round trip, a colour that shares its slot pushes the other out instead of taking its
// bytes, new steps forget everything; and the AVX2 round trip that fills the memo gives the
// plain round trip's bytes.
#include "extract/colour_memo.h"
#include "extract/colour_round_trip.h"
#include "extract/first_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

using namespace nocturo::extract;

namespace {

struct Bgr {
    std::uint8_t b, g, r;
};

// Dim and bright stars, greys, pure and mixed colours, colours whose value goes above 1.
const std::vector<Bgr> kColours = {
    {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {0, 0, 255},     {0, 255, 0},    {255, 0, 0},
    {40, 60, 200},   {200, 180, 30},  {90, 91, 92},    {250, 10, 130},  {17, 240, 239}, {1, 2, 3},
    {180, 200, 230}, {230, 200, 180}, {60, 60, 61},    {254, 255, 254},
};

const std::vector<ColourSteps> kSteps = {{0.3f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.5f}, {-0.25f, -1.0f}, {0.05f, 2.0f}};

std::uint32_t colourOf(Bgr c) {
    const std::uint8_t bytes[3] = {c.b, c.g, c.r};
    return colourAt(bytes);
}

// The plain round trip's bytes as the memo keeps them.
std::uint32_t plainRoundTrip(const ColourSteps& steps, Bgr c) {
    std::uint8_t px[3];
    brightenStar(steps, px, c.b, c.g, c.r);
    return colourAt(px);
}

// A colour other than c that falls into c's slot.
std::uint32_t slotMate(std::uint32_t c) {
    for (std::uint32_t other = 0; other < (1u << 24); ++other)
        if (other != c && ColourMemo::slot(other) == ColourMemo::slot(c)) return other;
    ADD_FAILURE() << "no colour shares the slot of " << c;
    return c;
}

Bgr bgrOf(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16)};
}

}  // namespace

TEST(ColourMemo, RemembersThePlainRoundTripUntilTheStepsChange) {
    for (const ColourSteps& steps : kSteps) {
        SCOPED_TRACE(testing::Message() << "steps " << steps.brightness << ", " << steps.saturation);
        ColourMemo memo;
        const std::uint64_t* table = memo.prepare(steps);
        for (const Bgr& c : kColours)
            EXPECT_FALSE(ColourMemo::holds(table[ColourMemo::slot(colourOf(c))], colourOf(c)));
        for (const Bgr& c : kColours) memo.remember(colourOf(c), plainRoundTrip(steps, c));
        // The same steps again keep the table.
        table = memo.prepare(ColourSteps{steps.brightness, steps.saturation});
        for (const Bgr& c : kColours) {
            const std::uint64_t entry = table[ColourMemo::slot(colourOf(c))];
            ASSERT_TRUE(ColourMemo::holds(entry, colourOf(c)));
            EXPECT_EQ(entry & 0xFFFFFFu, plainRoundTrip(steps, c));
        }
        // Other steps give other bytes: nothing may be taken from the old table.
        table = memo.prepare(ColourSteps{steps.brightness + 0.125f, steps.saturation});
        for (const Bgr& c : kColours)
            EXPECT_FALSE(ColourMemo::holds(table[ColourMemo::slot(colourOf(c))], colourOf(c)));
    }
}

TEST(ColourMemo, AColourOfTheSameSlotTakesItsPlaceAndNeverItsBytes) {
    const ColourSteps steps{0.3f, 0.0f};
    for (const Bgr& c : kColours) {
        const std::uint32_t first = colourOf(c), mate = slotMate(first);
        SCOPED_TRACE(testing::Message() << "colour " << first << ", slot mate " << mate);
        ColourMemo memo;
        const std::uint64_t* table = memo.prepare(steps);
        memo.remember(first, plainRoundTrip(steps, c));
        EXPECT_FALSE(ColourMemo::holds(table[ColourMemo::slot(mate)], mate));
        memo.remember(mate, plainRoundTrip(steps, bgrOf(mate)));
        const std::uint64_t entry = table[ColourMemo::slot(first)];
        EXPECT_FALSE(ColourMemo::holds(entry, first));
        ASSERT_TRUE(ColourMemo::holds(entry, mate));
        EXPECT_EQ(entry & 0xFFFFFFu, plainRoundTrip(steps, bgrOf(mate)));
    }
}

#if defined(NOCTURO_AVX2_CODE)
TEST(ColourMemo, TheAvx2RoundTripGivesThePlainBytesAndRemembersThem) {
    if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    // A row of every colour, a slot mate of some, and repeats; 8 + 3 pixels per batch left over.
    std::vector<Bgr> row = kColours;
    for (std::size_t i = 0; i < kColours.size(); i += 3) row.push_back(bgrOf(slotMate(colourOf(kColours[i]))));
    for (std::size_t i = 0; i < kColours.size(); i += 2) row.push_back(kColours[i]);
    row.resize(row.size() - row.size() % 8 + 3, Bgr{70, 80, 90});
    std::vector<std::uint8_t> source;
    for (const Bgr& c : row) source.insert(source.end(), {c.b, c.g, c.r});
    for (const ColourSteps& steps : kSteps) {
        SCOPED_TRACE(testing::Message() << "steps " << steps.brightness << ", " << steps.saturation);
        ColourMemo memo;
        const std::uint64_t* table = memo.prepare(steps);
        std::vector<int> xs(row.size() + 8);
        for (std::size_t i = 0; i < row.size(); ++i) xs[i] = static_cast<int>(i);
        std::vector<std::uint8_t> out(source.size(), 0);
        brightenAndRememberAvx2(steps, memo, source.data(), xs.data(), static_cast<int>(row.size()), out.data());
        std::map<std::uint32_t, std::uint32_t> lastInSlot;
        for (std::size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pixel " << i);
            EXPECT_EQ(colourAt(out.data() + 3 * i), plainRoundTrip(steps, row[i]));
            lastInSlot[ColourMemo::slot(colourOf(row[i]))] = colourOf(row[i]);
        }
        for (const auto& [slot, colour] : lastInSlot) {
            ASSERT_TRUE(ColourMemo::holds(table[slot], colour));
            EXPECT_EQ(table[slot] & 0xFFFFFFu, plainRoundTrip(steps, bgrOf(colour)));
        }
    }
}
#endif
