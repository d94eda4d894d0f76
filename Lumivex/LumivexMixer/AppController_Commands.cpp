/*
 * Turns a command text into a list of messages by probing the parsed codes for seven fixed keys,
 * so the order comes from the code here and not from the text. An absent key adds no command, and
 * a text that gives no codes yields an empty list. Nothing is sent here: the caller maps each
 * receiver to an object and sends.
 */
#include "AppController_Commands.h"

#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>

bool import_AppControllerCommands() { return import_NSUIDesignCodes(); }

namespace {

// Never answers null, so the result can be used without a check.
NSNumber* Number(NSNumberFormatter* formatter, id value) {
  if (auto* number = dynamic_cast<NSNumber*>(value)) return number;
  NSNumber* number = formatter->numberFromString(dynamic_cast<NSString*>(value));
  return number ? number : NSNumber::numberWithInt(0);
}

}  // namespace

std::vector<AppCommand> AppCommandsFromText(NSString* text) {
  std::vector<AppCommand> commands;
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(text);
  if (!codes) return commands;
  NS::Ref<NSNumberFormatter> formatter = NS::Ref<NSNumberFormatter>::Adopt(NSNumberFormatter::new_());
  formatter->setNumberStyle(NSNumberFormatterDecimalStyle);
  auto value = [codes](const char* key) -> id { return codes->objectForKey(NSString::stringWithUTF8String(key)); };
  // Reduces a number to YES or NO: "2" goes out as YES, "0" as NO.
  auto flag = [&](id v) -> id { return NSNumber::numberWithBool(Number(formatter, v)->boolValue()); };

  if (id v = value("camera.A.title.text")) commands.push_back({AppCommand::CameraViewA, "setTitle:"_sel, v});
  if (id v = value("camera.A.title.enabled")) commands.push_back({AppCommand::CameraViewA, "setTitleEnabled:"_sel, flag(v)});
  if (id v = value("camera.B.title.text")) commands.push_back({AppCommand::CameraViewB, "setTitle:"_sel, v});
  if (id v = value("camera.B.title.enabled")) commands.push_back({AppCommand::CameraViewB, "setTitleEnabled:"_sel, flag(v)});
  if (id v = value("mixer.fade.slider"))
    commands.push_back({AppCommand::Mixer, "Command_setCrossfadeSlider:"_sel, Number(formatter, v)});
  if (id v = value("mixer.fade.transition"))
    commands.push_back({AppCommand::Mixer, "Command_setTransitionNumber:"_sel, Number(formatter, v)});
  // The value decides whether to start and is not passed on. Being last, the fade starts with the
  // slider and transition already set.
  if (id v = value("mixer.fade.start"); v && Number(formatter, v)->boolValue())
    commands.push_back({AppCommand::CrossFader, "crossFadeNow:"_sel, nullptr});
  return commands;
}
