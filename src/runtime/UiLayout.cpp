/*
 * Places the active children of a rectangle in a column or a grid by writing their anchors, sizes
 * and positions. Arrange reads the parent's computed LocalRect, so that must be up to date before
 * the call, and the children's own rectangles must be computed after it. With fitContentHeight it
 * also changes the parent's size.y, which leaves the parent's LocalRect stale until it is computed
 * again.
 */
#include "runtime/UiLayout.h"

#include <algorithm>
#include <vector>

#include "runtime/UiRect.h"

namespace Runtime {

namespace {

std::vector<UiRect*> LayoutChildren(UiRect& self) {
    std::vector<UiRect*> out;
    for (GameObject* child : self.Object().Children()) {
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        if (UiRect* r = child->GetComponent<UiRect>()) out.push_back(r);
    }
    return out;
}

// The computed height is the anchor span plus size.y, so the span is found by subtraction. With
// height 300 and size.y 100 the span is 200, and content of 500 sets size.y to 300.
void FitHeight(UiRect& self, float content) {
    float span = self.LocalRect().height - self.size.y;
    self.size.y = content - span;
}

float HorizontalStart(TextAlign align, float inner, float used) {
    switch (align) {
        case TextAlign::UpperLeft:
        case TextAlign::MiddleLeft:
        case TextAlign::LowerLeft:
            return 0;
        case TextAlign::UpperRight:
        case TextAlign::MiddleRight:
        case TextAlign::LowerRight:
            return inner - used;
        default:
            return (inner - used) / 2;
    }
}

}  // namespace

float VerticalLayout::Arrange(UiRect& self) {
    const Rect r = self.LocalRect();
    float cursor = padding.top;
    int n = 0;
    for (UiRect* c : LayoutChildren(self)) {
        float h = c->size.y;
        c->anchorMin.y = c->anchorMax.y = 1;
        // Measured down from the parent's top edge to the child's pivot. With cursor 10, height 40
        // and pivot 0.5, y is -30 and the child covers -10 to -50.
        float y = -cursor - (1 - c->pivot.y) * h;
        float x;
        if (controlChildWidth) {
            c->anchorMin.x = 0;
            c->anchorMax.x = 1;
            c->size.x = -(padding.left + padding.right);
            // The anchor point already lies at pivot.x of the full width, so only the padding's
            // shift is left. With padding 20 left, 10 right and pivot 0.5, x is 5.
            x = padding.left - c->pivot.x * (padding.left + padding.right);
        } else {
            c->anchorMin.x = c->anchorMax.x = 0;
            float inner = r.width - padding.left - padding.right;
            float left = padding.left + HorizontalStart(childAlignment, inner, c->size.x);
            x = left + c->pivot.x * c->size.x;
        }
        c->SetAnchoredPosition({x, y});
        cursor += h + spacing;
        ++n;
    }
    // Takes off the spacing added after the last child.
    float content = (n > 0 ? cursor - spacing : cursor) + padding.bottom;
    if (fitContentHeight) FitHeight(self, content);
    return content;
}

float GridLayout::Arrange(UiRect& self) {
    const Rect r = self.LocalRect();
    auto children = LayoutChildren(self);
    float inner = r.width - padding.left - padding.right;
    int cols = columns;
    // The last column needs no gap after it, hence the extra spacing on the inner width: 320 wide
    // with cells of 100 and gaps of 10 gives 330 / 110 = 3 columns.
    if (cols <= 0)
        cols = std::max(1, static_cast<int>(std::floor((inner + spacing.x) / (cellSize.x + spacing.x))));
    float used = cols * cellSize.x + (cols - 1) * spacing.x;
    float start = padding.left + (centerHorizontally ? (inner - used) / 2 : 0);
    int i = 0;
    for (UiRect* c : children) {
        int col = i % cols, row = i / cols;
        c->anchorMin = c->anchorMax = {0, 1};
        c->size = cellSize;
        float left = start + col * (cellSize.x + spacing.x);
        float top = padding.top + row * (cellSize.y + spacing.y);
        c->SetAnchoredPosition({left + c->pivot.x * cellSize.x, -top - (1 - c->pivot.y) * cellSize.y});
        ++i;
    }
    // Rounds up, so 7 children in 3 columns take 3 rows.
    int rows = (static_cast<int>(children.size()) + cols - 1) / cols;
    float content =
        padding.top + padding.bottom + (rows > 0 ? rows * cellSize.y + (rows - 1) * spacing.y : 0);
    if (fitContentHeight) FitHeight(self, content);
    return content;
}

}  // namespace Runtime
