// The Help menu's web pages, reached through the product site's redirect address, which names the page and
// carries the application's version and bundle word, so that the site decides where each page lives.
#include "AppController.h"

#include "AppController_Messages.h"

using namespace AppControllerMessages;

namespace {

const char* const kVersion = "2.0.8";
const char* const kBundleWord = "Lumivex";

// A value that is not a string, or is empty, counts as unset, so callers need only test for nil.
NSString* Setting(NSString* key) {
  auto* value = dynamic_cast<NSString*>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
  return value && value->length() ? value : nil;
}

// Ignores nil, which lets callers pass a missing setting straight on. A text that cannot be made
// into a URL also opens nothing; a URL that was created is owned here and released after use.
void OpenAddress(NSString* address) {
  if (!address) return;
  CFURLRef url = CFURLCreateWithString(nullptr, address->CFString(), nullptr);
  if (!url) return;
  NSWorkspace::sharedWorkspace()->openURL(url);
  CFRelease(url);
}

}  // namespace

NSString* AppWebPageAddress(NSString* page) {
  NSString* site = Setting("ProductWebSite"_ns);
  if (!site || !page) return nil;
  // Drops one trailing slash, since the format below brings its own.
  if (site->hasSuffix("/"_ns)) site = site->substringToIndex(site->length() - 1);
  // The page word goes in unescaped, so it must already be valid in a query. For "help" the part
  // after the site is /redirect.php?page=help&version=2.0.8&bundle=Lumivex.
  return NSString::stringWithFormat("%@/redirect.php?page=%@&version=%s&bundle=%s"_ns, site, page, kVersion,
                                    kBundleWord);
}

NSString* AppDownloadsPageAddress() { return Setting("ProductDownloadsPage"_ns); }

void AppController::launchAppWebPageByID(NSString* page) {
  NSString* address = AppWebPageAddress(page);
  if (!address) {
    AppLog("AppController: no product web site is set (user default ProductWebSite), %@ not opened\n"_ns, page);
    return;
  }
  OpenAddress(address);
}

void AppController::menuHelpApplicationHelp(id) { launchAppWebPageByID("help"_ns); }
void AppController::menuHelpCheckForUpdates(id) { launchAppWebPageByID("updates"_ns); }
void AppController::menuHelpTechSupport(id) { launchAppWebPageByID("support"_ns); }
void AppController::menuHelpBlog(id) { launchAppWebPageByID("blog"_ns); }

// Opens the address exactly as set, without the redirect or the version. When none is set, it logs
// that and the nil falls through to OpenAddress, which returns.
void AppController::menuHelpVisitDownloadsPage(id) {
  NSString* address = AppDownloadsPageAddress();
  if (!address) AppLog("AppController: no downloads page is set (user default ProductDownloadsPage)\n"_ns);
  OpenAddress(address);
}
