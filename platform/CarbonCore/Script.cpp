/*
 * Maps Mac script and region codes to text encodings and back, and finds the user's region from
 * the environment. One constant table ties each region to its script, its encoding and its locale
 * names: the upgrade to an encoding searches it by region code, the region query by locale name.
 * The way back from an encoding to a script works on the number of the base instead of the table.
 * Nothing is stored between calls, so a changed environment shows in the next query.
 */
#include "Script.h"
#include "TextCommon.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Region {
  RegionCode region;
  ScriptCode script;
  TextEncodingBase encoding;
  const char* language;  // of the locale names that choose the region
  const char* territory;
};

// Order matters where two rows share a language, because the first one serves territories that
// have no row: "en_AU" gives verUS and "zh_HK" gives verChina.
constexpr Region kRegions[] = {
    {verUS, smRoman, kTextEncodingMacRoman, "en", "US"},
    {verFrance, smRoman, kTextEncodingMacRoman, "fr", "FR"},
    {verBritain, smRoman, kTextEncodingMacRoman, "en", "GB"},
    {verGermany, smRoman, kTextEncodingMacRoman, "de", "DE"},
    {verItaly, smRoman, kTextEncodingMacRoman, "it", "IT"},
    {verJapan, smJapanese, kTextEncodingMacJapanese, "ja", "JP"},
    {verGreece, smGreek, kTextEncodingMacGreek, "el", "GR"},
    {verTurkey, smRoman, kTextEncodingMacTurkish, "tr", "TR"},
    {verRussia, smCyrillic, kTextEncodingMacCyrillic, "ru", "RU"},
    {verKorea, smKorean, kTextEncodingMacKorean, "ko", "KR"},
    {verChina, smSimpChinese, kTextEncodingMacChineseSimp, "zh", "CN"},
    {verTaiwan, smTradChinese, kTextEncodingMacChineseTrad, "zh", "TW"},
    {verUkraine, smCyrillic, kTextEncodingMacUkrainian, "uk", "UA"},
};

const Region* FindRegion(RegionCode code) {
  for (const auto& row : kRegions)
    if (row.region == code) return &row;
  return nullptr;
}

// "ll_CC.codeset@modifier": the row of language and territory, else the first of the language.
RegionCode RegionOfLocale(const std::string& locale) {
  // For "de_DE.UTF-8@euro" this keeps "de_DE", which then splits into "de" and "DE". Without a dot
  // or at sign the search gives npos and the whole name is kept.
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  const std::string language = name.substr(0, name.find('_'));
  const std::string territory = name.find('_') == std::string::npos ? "" : name.substr(name.find('_') + 1);
  for (const auto& row : kRegions)
    if (language == row.language && territory == row.territory) return row.region;
  for (const auto& row : kRegions)
    if (language == row.language) return row.region;
  return verUS;
}

}  // namespace

OSStatus UpgradeScriptInfoToTextEncoding(ScriptCode script, LangCode, RegionCode region, ConstStr255Param,
                                         TextEncoding* outEncoding) {
  if (!outEncoding) return paramErr;
  const bool anyScript = script == kTextScriptDontCare;
  // The don't-care value is itself negative (-128), so it has to be recognized before this range
  // check.
  if (!anyScript && (script < 0 || script > 32)) return paramErr;
  if (region == kTextRegionDontCare) {
    if (anyScript) return paramErr;
    *outEncoding = TextEncodingBase(script);  // the script codes are the bases of their encodings
    return noErr;
  }
  const Region* row = FindRegion(region);
  // The region can refine the script: smRoman with verTurkey gives MacTurkish (35), not MacRoman
  // (0). smJapanese with verUS is refused.
  if (!row || (!anyScript && row->script != script)) return paramErr;
  *outEncoding = row->encoding;
  return noErr;
}

long GetScriptManagerVariable(short selector) {
  if (selector != smRegionCode) return 0;
  // An empty variable counts as unset, but one with an unknown locale ends the search: LC_ALL=C
  // gives verUS even if LANG is ja_JP.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return RegionOfLocale(value);
  return verUS;
}

OSStatus RevertTextEncodingToScriptInfo(TextEncoding iEncoding, ScriptCode* oScript, LangCode* oLanguage,
                                        Str255 oFontName) {
  if (!oScript) return paramErr;
  const TextEncodingBase base = GetTextEncodingBase(iEncoding);
  ScriptCode script;
  if (base <= 32) {
    script = ScriptCode(base);  // the Mac script encodings are numbered by their scripts
  } else if (base == kTextEncodingMacUnicode) {
    // This base and the two below lie above 32, so their numbers are not scripts and each needs
    // its own case. The region is lost on the way: MacTurkish gives smRoman, which upgrades to
    // MacRoman when no region is named.
    script = smUnicodeScript;
  } else if (base == kTextEncodingMacTurkish) {
    script = smRoman;
  } else if (base == kTextEncodingMacUkrainian) {
    script = smCyrillic;
  } else {
    return kTextUnsupportedEncodingErr;
  }
  *oScript = script;
  if (oLanguage) *oLanguage = kTextLanguageDontCare;
  if (oFontName) oFontName[0] = 0;
  return noErr;
}
