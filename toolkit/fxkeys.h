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
  KEY_ISO_Left_Tab = 0xfe20,
  // Editing and motion keys.
  KEY_BackSpace = 0xff08,
  KEY_Home = 0xff50,
  KEY_Page_Up = 0xff55,
  KEY_Page_Down = 0xff56,
  KEY_End = 0xff57,
  KEY_Insert = 0xff63,
  KEY_Delete = 0xffff,
  KEY_KP_Home = 0xff95,
  KEY_KP_Left = 0xff96,
  KEY_KP_Up = 0xff97,
  KEY_KP_Right = 0xff98,
  KEY_KP_Down = 0xff99,
  KEY_KP_Page_Up = 0xff9a,
  KEY_KP_Page_Down = 0xff9b,
  KEY_KP_End = 0xff9c,
  KEY_KP_Insert = 0xff9e,
  KEY_KP_Delete = 0xff9f,
  KEY_KP_Add = 0xffab,
  KEY_KP_Subtract = 0xffad,
  // Letters of the editing shortcuts (Ctrl+A, C, V, X).
  KEY_a = 0x0061,
  KEY_c = 0x0063,
  KEY_v = 0x0076,
  KEY_x = 0x0078
};
