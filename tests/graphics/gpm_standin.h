// gpm as the mouse thread sees it: a listening Unix socket for the control socket and a
// FIFO for the repeater, held open read-write so that it always has a writer. Tests write
// 5-byte packets to `feed`. The kernel's mouse device is a FIFO of 3-byte PS/2 packets
// in the same way (MiceStandIn).
#pragma once

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "graphics/platform_emu.h"

namespace grtest {

struct GpmStandIn {
  explicit GpmStandIn(const std::string& dir) : ctlPath(dir + "/gpmctl"), dataPath(dir + "/gpmdata")
  {
    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, ctlPath.c_str(), sizeof addr.sun_path - 1);
    ok = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         ::listen(listener, 4) == 0 && ::mkfifo(dataPath.c_str(), 0600) == 0;
    feed = ok ? ::open(dataPath.c_str(), O_RDWR) : -1;
    ok = ok && feed >= 0;
    gr_emulate_gpm(ctlPath.c_str(), dataPath.c_str());
  }
  ~GpmStandIn()
  {
    if (feed >= 0) ::close(feed);
    if (listener >= 0) ::close(listener);
  }
  GpmStandIn(const GpmStandIn&) = delete;
  GpmStandIn& operator=(const GpmStandIn&) = delete;

  std::string ctlPath, dataPath;
  int listener = -1, feed = -1;
  bool ok = false;
};

struct MiceStandIn {
  explicit MiceStandIn(const std::string& dir) : path(dir + "/mice")
  {
    ok = ::mkfifo(path.c_str(), 0600) == 0;
    feed = ok ? ::open(path.c_str(), O_RDWR) : -1;
    ok = ok && feed >= 0;
    gr_emulate_mice(path.c_str());
  }
  ~MiceStandIn()
  {
    gr_emulate_mice(nullptr);
    if (feed >= 0) ::close(feed);
  }
  MiceStandIn(const MiceStandIn&) = delete;
  MiceStandIn& operator=(const MiceStandIn&) = delete;

  std::string path;
  int feed = -1;
  bool ok = false;
};

}  // namespace grtest
