// Command texts: a design-code text whose keys set the camera titles and drive the mixer and the
// cross-fader. Reading one gives the messages to send, in the order they are applied: titles (A text,
// A enabled, B text, B enabled), the fader value, the transition number, the start command. Numbers are
// read in the user's locale (decimal style); a value that spells no number counts as 0 and NO.
#pragma once

#include <Foundation/Foundation.h>

#include <vector>

bool import_AppControllerCommands();

struct AppCommand {
  enum Receiver { CameraViewA, CameraViewB, Mixer, CrossFader };
  Receiver receiver;
  SEL selector;
  NS::Ref<NSObject> argument;  // a text for titles, else a number
};

std::vector<AppCommand> AppCommandsFromText(NSString* text);
