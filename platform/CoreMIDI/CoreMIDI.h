// MIDI services, over the ALSA sequencer.
#pragma once

#include "MIDIServices.h"
