#pragma once
// Layout groups: a vertical list and a grid of equal cells.
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/UiText.h"

namespace Runtime {

class UiRect;

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Places the active children top to bottom.
class VerticalLayout : public Component {
public:
    Padding padding;
    float spacing = 0;
    // Children span the width (minus the padding); otherwise they keep their width and align.
    bool controlChildWidth = true;
    TextAlign childAlignment = TextAlign::UpperCenter;
    // The own height grows or shrinks to fit the children.
    bool fitContentHeight = false;

    // Returns the content height.
    float Arrange(UiRect& self);
};

// Places the active children in a grid of equal cells, row by row from the top left.
class GridLayout : public Component {
public:
    Padding padding;
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int columns = 0;  // 0: as many as fit the width
    bool centerHorizontally = true;
    bool fitContentHeight = false;

    float Arrange(UiRect& self);
};

}  // namespace Runtime
