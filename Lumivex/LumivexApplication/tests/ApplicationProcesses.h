// The application as a real process in a sandbox, for the tests that run it (the sandbox, processes and
// frames of ApplicationSandbox.h): a separate reader process of the shared camera; command texts and documents
// handed over by a second `Lumivex FILE`; the tools that talk to its windows on a display.
#pragma once

#include "ApplicationSandbox.h"

#include <Testing/ReadFile.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ApplicationTesting {

using namespace apptest;
using Clock = std::chrono::steady_clock;
using Testing::ReadFile;

// A one-page PDF of 640 x 480 points filled with one colour.
inline std::string SolidPDF(double r, double g, double b) {
  char fill[64];
  std::snprintf(fill, sizeof fill, "%.2f %.2f %.2f rg 0 0 640 480 re f\n", r, g, b);
  const std::string content = fill;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 640 480] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

class Application : public ::testing::Test {
protected:
  Frame Read(const std::string& tag) {
    const fs::path file = mSandbox.root() / (tag + ".yuv");
    Process reader(mSandbox, LUMIVEX_CAMERA_PROBE, {file.string()}, tag + "-reader");
    EXPECT_EQ(reader.Wait(), 0) << reader.Err();
    std::ifstream in(file, std::ios::binary);
    return Frame{std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {})};
  }
  // The reader's frame once it passes the test (the mix takes a few frames to follow a change).
  Frame ReadUntil(const std::string& tag, const std::function<bool(const Frame&)>& ok) {
    Frame frame;
    for (int i = 0; i < 60; ++i) {
      frame = Read(tag + "-" + std::to_string(i));
      if (frame.Valid() && ok(frame)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return frame;
  }
  // The reader's frame once the mix has settled: its measure agrees, within 5 %, with the frame read before.
  Frame ReadSettled(const std::string& tag, const std::function<double(const Frame&)>& measure) {
    double before = -1;
    return ReadUntil(tag, [&](const Frame& f) {
      const double now = measure(f);
      return std::abs(now - std::exchange(before, now)) <= 0.05 * std::abs(now) + 1;
    });
  }
  // `Lumivex FILE` while the application runs: the exit status of the second process.
  int Hand(const std::string& name, const std::string& text) {
    std::ofstream(mSandbox.root() / name) << text;
    Process second(mSandbox, LUMIVEX_APP, {name}, "hand-" + name);
    const int status = second.Wait();
    EXPECT_EQ(second.Out().find("headless"), std::string::npos) << "the second process did not start an application";
    return status;
  }
  std::unique_ptr<Process> Start(const std::string& tag, const std::vector<std::string>& environment = {},
                                 const std::vector<std::string>& documents = {}) {
    auto app = std::make_unique<Process>(mSandbox, LUMIVEX_APP, documents, tag, environment);
    EXPECT_TRUE(app->Started());
    // A sanitised launch on a loaded machine can take minutes; the wait ends as soon as launching has finished.
    EXPECT_TRUE(app->WaitForError("AppController::applicationDidFinishLaunching", 300)) << app->Err();
    return app;
  }
  int Quit(Process& app) {
    app.Signal(SIGTERM);
    return app.Wait();
  }

  ApplicationSandbox mSandbox{"lumivex-app"};
};

// The output of a command, or nothing when it failed.
inline std::optional<std::string> Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// What a window manager sends when the user clicks a window's close box.
inline void AskToClose(xcb_connection_t* connection, xcb_window_t window) {
  auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // Checked, so the server has delivered it before the caller disconnects: a request only flushed can be
  // dropped with a connection closed at once on a loaded machine.
  free(xcb_request_check(connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                            reinterpret_cast<const char*>(&event))));
}

}  // namespace ApplicationTesting
