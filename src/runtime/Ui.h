#pragma once
// The UI toolkit: canvases with a reference resolution, rectangles, images, rich text, buttons,
// fading groups, sliders, input fields, scroll views and layout groups.
//
// Canvas units are y-up with the origin at the canvas's bottom-left; a screen canvas is
// 1080 x 1920 units by default, scaled to fit the screen and centred. A UiRect places its
// object inside the parent rectangle by anchors (fractions of the parent), a pivot (fraction of
// itself), a size (added to the anchored span) and the transform's local position (the offset of
// the pivot from its anchor point); the transform's rotation and scale turn and scale it about
// the pivot. The UI pass computes every rectangle each frame (UiSystem::Layout).
//
// One header per element; this one includes them all.
#include "runtime/UiButton.h"
#include "runtime/UiCanvas.h"
#include "runtime/UiFadingGroup.h"
#include "runtime/UiGraphic.h"
#include "runtime/UiImage.h"
#include "runtime/UiInputField.h"
#include "runtime/UiLayout.h"
#include "runtime/UiRect.h"
#include "runtime/UiScrollView.h"
#include "runtime/UiSelectable.h"
#include "runtime/UiSlider.h"
#include "runtime/UiSystem.h"
#include "runtime/UiText.h"
