// LumivexMIDIController: MIDI input onto the mixer. Configured notes select one of the six transition
// buttons or cut the cross-fader; one controller number moves it. It is the delegate of the nib's
// UFMIDIChannelInController and is called on the MIDI thread; every mixer action is performed on the main
// thread, in arrival order, without waiting.
//
// Control changes of the cross-fader are taken at most once per 0.05 s; the last value that came too soon
// is not lost but applied when the interval has passed, so a fast move ends where the controller stopped.
#pragma once

#include <CocoaX/CocoaFoundation/UPersistentObjectsController.h>
#include <CoreX/CoreMachElapsedTime.h>
#include <LumivexMixer/MixController.h>
#include <LumivexMixer/XFadeController.h>
#include <UCoreMIDI/UFMIDIInputController.h>

#include <mutex>

bool import_LumivexMIDIController();

class LumivexMIDIController : public NSObject, public UFMIDIChannelInControllerDelegate {
  NS_DECLARE_CLASS(LumivexMIDIController, NSObject)

public:
  static constexpr float kControlChangeInterval_s = 0.05f;

  // Starts the control-change clock.
  LumivexMIDIController();
  ~LumivexMIDIController() override;
  void awakeFromNib();
  static NSSet* persistentObjectKeyPaths();

  // ---- Outlets (not retained) ----
  MixController* outletMixController() const { return mMixController; }
  void setOutletMixController(MixController* mixer) { mMixController = mixer; }
  XFadeController* outletXFadeController() const { return mXFadeController; }
  void setOutletXFadeController(XFadeController* fader) { mXFadeController = fader; }
  UFMIDIChannelInController* outletMIDIChannelInController() const { return mChannelIn; }
  void setOutletMIDIChannelInController(UFMIDIChannelInController* channelIn);
  UPersistentObjectsController* outletPersistenceController() const { return mPersistence; }
  void setOutletPersistenceController(UPersistentObjectsController* persistence) { mPersistence = persistence; }

  // ---- The mapping (set on the main thread, read on the MIDI thread) ----
  NSNumber* midiNoteForFadeNow() const { return Get(kFadeNow); }
  void setMidiNoteForFadeNow(NSNumber* note) { Set(kFadeNow, note); }
  NSNumber* midiNoteForFadeL() const { return Get(kFadeL); }
  void setMidiNoteForFadeL(NSNumber* note) { Set(kFadeL, note); }
  NSNumber* midiNoteForFadeR() const { return Get(kFadeR); }
  void setMidiNoteForFadeR(NSNumber* note) { Set(kFadeR, note); }
  NSNumber* midiNoteForWipe0() const { return Get(kWipe0); }
  void setMidiNoteForWipe0(NSNumber* note) { Set(kWipe0, note); }
  NSNumber* midiNoteForWipe1() const { return Get(kWipe0 + 1); }
  void setMidiNoteForWipe1(NSNumber* note) { Set(kWipe0 + 1, note); }
  NSNumber* midiNoteForWipe2() const { return Get(kWipe0 + 2); }
  void setMidiNoteForWipe2(NSNumber* note) { Set(kWipe0 + 2, note); }
  NSNumber* midiNoteForWipe3() const { return Get(kWipe0 + 3); }
  void setMidiNoteForWipe3(NSNumber* note) { Set(kWipe0 + 3, note); }
  NSNumber* midiNoteForWipe4() const { return Get(kWipe0 + 4); }
  void setMidiNoteForWipe4(NSNumber* note) { Set(kWipe0 + 4, note); }
  NSNumber* midiNoteForWipe5() const { return Get(kWipe0 + 5); }
  void setMidiNoteForWipe5(NSNumber* note) { Set(kWipe0 + 5, note); }
  BOOL midiEnabled() const { return mEnabled.load(); }
  void setMidiEnabled(BOOL enabled) { mEnabled = enabled; }
  unsigned midiCrossfadeControlMessage() const { return mControlMessage.load(); }
  void setMidiCrossfadeControlMessage(unsigned controller) { mControlMessage = controller; }
  NSArray* controlMessageNames() const { return UFMIDIChannelInController::controlMessageNames(); }

  // ---- UFMIDIChannelInControllerDelegate, on the MIDI thread ----
  BOOL answersMIDISelector(SEL selector) const override;
  void midiChannelIn_noteEvent(UFMIDIChannelInController* controller, const tagUFMIDINote* note) override;
  void midiChannelIn_controlChange(UFMIDIChannelInController* controller,
                                   const tagUFMIDIControlChange* change) override;

  // ---- On the main thread ----
  // Waits `delay` seconds (a number), then hands on a deferred cross-fader value.
  void scheduleDeferredCrossfade_(NSNumber* delay);
  void flushDeferredCrossfade();
  void applyDeferredCrossfade_(NSNumber* value);

private:
  enum { kFadeNow, kFadeL, kFadeR, kWipe0, kNoteCount = kWipe0 + 6 };
  NSNumber* Get(int which) const;
  void Set(int which, NSNumber* note);
  // The note number of a mapping; no number compares as note 0.
  int Note(int which) const;

  MixController* mMixController = nullptr;
  XFadeController* mXFadeController = nullptr;
  UFMIDIChannelInController* mChannelIn = nullptr;
  UPersistentObjectsController* mPersistence = nullptr;

  mutable std::mutex mNotesMutex;
  NSNumber* mNotes[kNoteCount] = {};
  std::atomic<BOOL> mEnabled{YES};
  std::atomic<unsigned> mControlMessage{1};

  // The rate limit: the time of the last value handed on and the value waiting for its turn.
  std::mutex mRateMutex;
  CoreMachElapsedTime mElapsed;
  bool mPending = false;
  float mPendingValue = 0;
  bool mFlushScheduled = false;
};
