// The scanning count: every red region of the mark image that reaches row 1 or below is filled
// blue and seeded green (CountStars in extraction.h).
#pragma once

namespace nocturo {
class StarCollector;
}

namespace nocturo::extract {

// Throws std::invalid_argument when the star list's picture is smaller than width x height.
void checkCollector(const StarCollector* stars, int width, int height);

}  // namespace nocturo::extract
