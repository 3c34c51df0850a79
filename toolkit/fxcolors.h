// Colour names and the derived border colours.
#pragma once

#include "toolkit/FXWString.h"

// Parses a colour: a name of the colour table (case and spaces ignored, "grayN"/"greyN"
// for 0..100), "None" (transparent), "#rgb", "#rrggbb", "#rrggbbaa", "#rrrgggbbb" or
// "#rrrrggggbbbb". False when the text is none of these.
bool fxparsecolor(const FXWString& name, FXColor& color);
// As fxparsecolor, with 0 for a text that is not a colour.
FXColor fxcolorfromname(const FXWString& name);
// The table's name for an opaque colour when it has one, else "#rrggbb"; a transparent
// colour gives "None" and any other alpha "#rrggbbaa", so every colour survives a round
// trip through fxcolorfromname.
FXWString fxnamefromcolor(FXColor color);

// The lighter and darker edge colours of 3-D borders drawn on a base colour.
FXColor makeHiliteColor(FXColor color);
FXColor makeShadowColor(FXColor color);
