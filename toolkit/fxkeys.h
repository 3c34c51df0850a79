// Key symbols (X11 values, as the console keyboard reports them) that toolkit widgets act on.
#pragma once

enum : FXuint {
  KEY_space = 0x0020,
  KEY_Tab = 0xff09,
  KEY_Return = 0xff0d,
  KEY_Escape = 0xff1b,
  KEY_Left = 0xff51,
  KEY_Up = 0xff52,
  KEY_Right = 0xff53,
  KEY_Down = 0xff54,
  KEY_KP_Space = 0xff80,
  KEY_KP_Enter = 0xff8d,
  KEY_ISO_Left_Tab = 0xfe20
};
