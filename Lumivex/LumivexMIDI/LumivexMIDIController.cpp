/*
 * Turns incoming MIDI notes and control changes into mixer button presses and cross-fader moves.
 * The delegate callbacks compare an event with a note table guarded by one mutex and with two
 * atomics, then queue the matching action for the main thread without waiting. Control changes
 * also pass a rate limiter whose clock, pending value and flags share a second mutex: a value that
 * comes too soon is parked, and a chain of main-thread calls (schedule, flush, apply) delivers it
 * later.
 */
#include "LumivexMIDIController.h"

#include <Foundation/NSPropertySetters.h>

bool import_LumivexMIDIController() { return true; }

NS_DEFINE_CLASS(LumivexMIDIController, c) {
  c.method("awakeFromNib", &LumivexMIDIController::awakeFromNib);
  c.classMethod("persistentObjectKeyPaths", &LumivexMIDIController::persistentObjectKeyPaths);
  c.property("outletMixController", &LumivexMIDIController::outletMixController,
             &LumivexMIDIController::setOutletMixController);
  c.property("outletXFadeController", &LumivexMIDIController::outletXFadeController,
             &LumivexMIDIController::setOutletXFadeController);
  c.property("outletMIDIChannelInController", &LumivexMIDIController::outletMIDIChannelInController,
             &LumivexMIDIController::setOutletMIDIChannelInController);
  c.property("outletPersistenceController", &LumivexMIDIController::outletPersistenceController,
             &LumivexMIDIController::setOutletPersistenceController);
  c.property("midiNoteForFadeNow", &LumivexMIDIController::midiNoteForFadeNow,
             &LumivexMIDIController::setMidiNoteForFadeNow);
  c.property("midiNoteForFadeL", &LumivexMIDIController::midiNoteForFadeL, &LumivexMIDIController::setMidiNoteForFadeL);
  c.property("midiNoteForFadeR", &LumivexMIDIController::midiNoteForFadeR, &LumivexMIDIController::setMidiNoteForFadeR);
  c.property("midiNoteForWipe0", &LumivexMIDIController::midiNoteForWipe0, &LumivexMIDIController::setMidiNoteForWipe0);
  c.property("midiNoteForWipe1", &LumivexMIDIController::midiNoteForWipe1, &LumivexMIDIController::setMidiNoteForWipe1);
  c.property("midiNoteForWipe2", &LumivexMIDIController::midiNoteForWipe2, &LumivexMIDIController::setMidiNoteForWipe2);
  c.property("midiNoteForWipe3", &LumivexMIDIController::midiNoteForWipe3, &LumivexMIDIController::setMidiNoteForWipe3);
  c.property("midiNoteForWipe4", &LumivexMIDIController::midiNoteForWipe4, &LumivexMIDIController::setMidiNoteForWipe4);
  c.property("midiNoteForWipe5", &LumivexMIDIController::midiNoteForWipe5, &LumivexMIDIController::setMidiNoteForWipe5);
  c.property("midiEnabled", &LumivexMIDIController::midiEnabled, &LumivexMIDIController::setMidiEnabled);
  c.property("midiCrossfadeControlMessage", &LumivexMIDIController::midiCrossfadeControlMessage,
             &LumivexMIDIController::setMidiCrossfadeControlMessage);
  c.property("controlMessageNames", &LumivexMIDIController::controlMessageNames);
  c.method("scheduleDeferredCrossfade:", &LumivexMIDIController::scheduleDeferredCrossfade_);
  c.method("flushDeferredCrossfade", &LumivexMIDIController::flushDeferredCrossfade);
  c.method("applyDeferredCrossfade:", &LumivexMIDIController::applyDeferredCrossfade_);
}

LumivexMIDIController::LumivexMIDIController() { mElapsed.Start(); }

LumivexMIDIController::~LumivexMIDIController() {
  if (mChannelIn && mChannelIn->delegate() == this) mChannelIn->setDelegate(nullptr);
  // Each filled slot owns one reference, given back here; slots never set are still null from the
  // table's initialiser.
  for (NSNumber*& note : mNotes)
    if (note) note->release();
}

void LumivexMIDIController::setOutletMIDIChannelInController(UFMIDIChannelInController* channelIn) {
  mChannelIn = channelIn;
}

NSNumber* LumivexMIDIController::Get(int which) const {
  return NS::GetAtomic(mNotesMutex, mNotes[which]);
}

void LumivexMIDIController::Set(int which, NSNumber* note) { NS::SetRetainedAtomic(mNotesMutex, mNotes[which], note); }

int LumivexMIDIController::Note(int which) const {
  // The number is read while the lock is held: once it is released, a setter on another thread
  // could replace the number and drop its last reference.
  std::lock_guard<std::mutex> lock(mNotesMutex);
  return mNotes[which] ? mNotes[which]->intValue() : 0;
}

void LumivexMIDIController::awakeFromNib() {
  // The defaults are set before the registration at the end, so they cannot overwrite anything the
  // registration puts into these properties.
  setMidiEnabled(YES);
  setMidiNoteForFadeNow(NSNumber::numberWithInt(37));
  setMidiNoteForFadeL(NSNumber::numberWithInt(39));
  setMidiNoteForFadeR(NSNumber::numberWithInt(41));
  setMidiCrossfadeControlMessage(1);
  // The position in this list is the offset from kWipe0 and must follow the button order in
  // midiChannelIn_noteEvent: 64 is at n = 2, and buttons[2] is the wipe button.
  const int wipes[] = {60, 62, 64, 66, 68, 69};
  for (int n = 0; n < 6; ++n) Set(kWipe0 + n, NSNumber::numberWithInt(wipes[n]));
  if (mPersistence) mPersistence->instance_registerPersistentObject(this);
}

NSSet* LumivexMIDIController::persistentObjectKeyPaths() {
  // The last path leads through an outlet, so the listen channel is kept with this object although
  // the channel controller holds it. The cross-fade controller number is not in the set and is not
  // kept.
  return NSSet::setWithObjects({"midiEnabled"_ns, "midiNoteForFadeNow"_ns, "midiNoteForFadeL"_ns, "midiNoteForFadeR"_ns,
                                "midiNoteForWipe0"_ns, "midiNoteForWipe1"_ns, "midiNoteForWipe2"_ns,
                                "midiNoteForWipe3"_ns, "midiNoteForWipe4"_ns, "midiNoteForWipe5"_ns,
                                "outletMIDIChannelInController.listenChannel"_ns});
}

BOOL LumivexMIDIController::answersMIDISelector(SEL selector) const {
  return selector == "midiChannelIn:noteEvent:"_sel || selector == "midiChannelIn:controlChange:"_sel;
}

void LumivexMIDIController::midiChannelIn_noteEvent(UFMIDIChannelInController*, const tagUFMIDINote* note) {
  // The channel controller reports a note on with velocity 0 as a note off: releasing a key does nothing.
  if (!mMixController || !midiEnabled() || !note || !note->noteOn) return;
  const int value = note->noteValue;
  NSButton* buttons[] = {mMixController->mixRamp(), mMixController->mixStep(),  mMixController->mixWipe(),
                         mMixController->mixTwoUp(), mMixController->mixPIP(), mMixController->mixGradient()};
  // The first match ends the search, even when its button is missing, so a wipe wins over a fade:
  // with 64 in both kWipe0 + 2 and kFadeNow, only the wipe is selected.
  for (int n = 0; n < 6; ++n) {
    if (Note(kWipe0 + n) != value) continue;
    if (buttons[n])
      mMixController->performSelectorOnMainThread_withObject_waitUntilDone("mixModeButtonChanged:"_sel, buttons[n], NO);
    return;
  }
  const struct {
    int which;
    SEL action;
  } fades[] = {{kFadeNow, "crossFadeNow:"_sel}, {kFadeL, "crossFadeNowLeft:"_sel}, {kFadeR, "crossFadeNowRight:"_sel}};
  for (const auto& fade : fades) {
    if (Note(fade.which) != value) continue;
    if (mXFadeController) mXFadeController->performSelectorOnMainThread_withObject_waitUntilDone(fade.action, this, NO);
    return;
  }
}

void LumivexMIDIController::midiChannelIn_controlChange(UFMIDIChannelInController*,
                                                        const tagUFMIDIControlChange* change) {
  if (!change) return;
  // Logged before the checks below, so messages from other controllers, or while MIDI is disabled,
  // show up in the log too.
  NSLog("midiChannelIn:controlChange:%02x,%02x\n"_ns, unsigned{change->controlMessage},
        unsigned{change->controlValue});
  if (!midiEnabled() || change->controlMessage != midiCrossfadeControlMessage() || !mXFadeController) return;
  // Maps 0..127 onto 0..1 with both ends exact; 64 gives about 0.504.
  const float value = change->controlValue / 127.0f;
  std::unique_lock<std::mutex> lock(mRateMutex);
  const double elapsed = double(mElapsed.Elapsed_nsec()) / 1e9;
  if (elapsed > double(kControlChangeInterval_s)) {
    mElapsed.Start();
    // A parked value is older than this one and must not move the fader back later. A flush that
    // is already scheduled stays so; it finds nothing pending and only clears its flag.
    mPending = false;
    lock.unlock();
    NSLog("midiChannelIn:%1.3f\n"_ns, double(value));
    mXFadeController->performSelectorOnMainThread_withObject_waitUntilDone("setCrossFadeNormalValue:"_sel,
                                                                           NSNumber::numberWithFloat(value), NO);
    return;
  }
  // Too soon: this value waits for the end of the interval, replacing any that waited before it.
  mPendingValue = value;
  mPending = true;
  // One scheduled flush is enough, because it reads mPendingValue only when it runs and so picks
  // up the latest value.
  if (mFlushScheduled) return;
  mFlushScheduled = true;
  lock.unlock();
  // A value that comes 0.02 s after the last one waits 0.03 s. The wait is started on the main
  // thread because a delayed perform needs the run loop of the thread that asks for it.
  const double delay = double(kControlChangeInterval_s) - elapsed;
  performSelectorOnMainThread_withObject_waitUntilDone("scheduleDeferredCrossfade:"_sel,
                                                       NSNumber::numberWithDouble(delay), NO);
}

void LumivexMIDIController::scheduleDeferredCrossfade_(NSNumber* delay) {
  performSelector_withObject_afterDelay("flushDeferredCrossfade"_sel, nil, delay ? delay->doubleValue() : 0);
}

void LumivexMIDIController::flushDeferredCrossfade() {
  std::unique_lock<std::mutex> lock(mRateMutex);
  if (!mPending) {
    mFlushScheduled = false;
    return;
  }
  const double elapsed = double(mElapsed.Elapsed_nsec()) / 1e9;
  // The opposite of the test in midiChannelIn_controlChange. The extra 0.001 s carries the next
  // try past the limit, since an elapsed time equal to the interval still counts as too soon.
  // mFlushScheduled stays true, as another flush follows.
  if (elapsed <= double(kControlChangeInterval_s)) {
    // A value was handed on meanwhile: wait for the rest of its interval.
    lock.unlock();
    scheduleDeferredCrossfade_(NSNumber::numberWithDouble(double(kControlChangeInterval_s) - elapsed + 0.001));
    return;
  }
  // Clock and flags change under one lock, so a control change arriving from here on is timed
  // against this value and can schedule a flush of its own.
  mElapsed.Start();
  mPending = false;
  mFlushScheduled = false;
  const float value = mPendingValue;
  lock.unlock();
  NSLog("midiChannelIn:%1.3f\n"_ns, double(value));
  // Through the main queue, behind the values handed on before it.
  performSelectorOnMainThread_withObject_waitUntilDone("applyDeferredCrossfade:"_sel,
                                                       NSNumber::numberWithFloat(value), NO);
}

void LumivexMIDIController::applyDeferredCrossfade_(NSNumber* value) {
  if (mXFadeController) mXFadeController->setCrossFadeNormalValue_(value);
}
