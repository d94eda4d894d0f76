// The Script Manager's codes of scripts and regions, and its variables.
#pragma once

#include <CoreFoundation/MacTypes.h>

enum : ScriptCode {
  smRoman = 0,
  smJapanese = 1,
  smTradChinese = 2,
  smKorean = 3,
  smGreek = 6,
  smCyrillic = 7,
  smSimpChinese = 25,
  smCentralEuroRoman = 29,
  smUnicodeScript = 0x7E,
};

enum : RegionCode {
  verUS = 0,
  verFrance = 1,
  verBritain = 2,
  verGermany = 3,
  verItaly = 4,
  verJapan = 14,
  verGreece = 20,
  verTurkey = 24,
  verRussia = 49,
  verKorea = 51,
  verChina = 52,
  verTaiwan = 53,
  verUkraine = 62,
};

enum : short {
  smRegionCode = 40,
};

// smRegionCode: the user's region, from the locale of the environment (LC_ALL, LC_MESSAGES, LANG,
// the first that is set), verUS when none is set or known. Other selectors answer 0.
long GetScriptManagerVariable(short selector);
