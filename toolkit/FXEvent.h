// The application's current event: every input message carries its address as data.
#pragma once

#include "toolkit/FXWString.h"

class FXObject;

struct FXEvent {
  FXuint type = 0;           // message type (SEL_KEYPRESS ...)
  FXuint time = 0;           // milliseconds of a monotonic clock
  FXint win_x = 0;           // pointer position in the receiving window
  FXint win_y = 0;
  FXint root_x = 0;          // pointer position on the screen
  FXint root_y = 0;
  FXuint state = 0;          // modifier and button bits
  FXint code = 0;            // key symbol or button number
  FXWString text;            // text of a key event (up to two UTF-16 units)
  FXint last_x = 0;          // window position of the previous motion
  FXint last_y = 0;
  FXint click_x = 0;         // window position of the last press
  FXint click_y = 0;
  FXint rootclick_x = 0;     // screen position of the last press
  FXint rootclick_y = 0;
  FXuint click_time = 0;     // time of the last press
  FXuint click_button = 0;   // button of the last press
  FXint click_count = 0;     // presses in a row of the same button without movement
  bool moved = false;        // the pointer left the drag-delta square of the last press
  FXRectangle rect = {0, 0, 0, 0};  // window rectangle of paint and configure messages
  bool synthetic = false;    // made by the toolkit (an expose), not by an input device
  FXDragType target = 0;     // drag type requested in a data-exchange request
};
