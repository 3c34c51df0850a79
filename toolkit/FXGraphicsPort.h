// The display port on the console graphics layer: its event source, window tree, keyboard
// lookup, bell and halt. Opening and closing the screen are passed in, so that tests attach
// a memory screen; the default port opens the screen device (the framebuffer, the console
// keyboard and the mouse), as the program does.
#pragma once

#include "toolkit/FXDisplayPort.h"

class FXGraphicsPort : public FXDisplayPort {
public:
  typedef bool (*OpenScreen)(FXuint* width, FXuint* height, FXuint* depth, FXuint flags);
  typedef void (*CloseScreen)();
  typedef const char* (*ConsoleProblem)();
  FXGraphicsPort();
  FXGraphicsPort(OpenScreen open, CloseScreen close, CloseScreen closeForFatal = nullptr,
                 ConsoleProblem problem = nullptr);
  ~FXGraphicsPort() override;

  bool openScreen(FXuint* width, FXuint* height, FXuint* depth, FXuint flags) override;
  const char* consoleProblem() override;
  void closeScreen() override;
  void closeScreenForFatal() override;
  void setEventCallback(FXRawEventCallback callback) override;
  bool nextEvent(FXRawEvent* event, FXlong timeout) override;
  bool eventsPending() override;
  bool takeExposeEvent(FXRawEvent* event) override;
  void beep() override;
  void haltSystem() override;
  void* rootWindow() override;
  FXWindow* ownerOf(void* window) override;
  void* parentOf(void* window) override;
  bool windowRect(void* window, FXint& x1, FXint& y1, FXint& x2, FXint& y2) override;
  bool isMapped(void* window) override;
  void setOwner(void* window, FXWindow* owner) override;
  FXuint keysymForChar(FXwchar c) override;
  bool keyboardOpen() override;
  void setCursor(void* cursor) override;

private:
  OpenScreen openFn;
  CloseScreen closeFn;
  CloseScreen fatalFn;
  ConsoleProblem problemFn;
};
