// The maker's site address, settled when the program is built. A file of its own, so that an
// executable built for the tests can link the same library with a site on loopback instead.
#include <string>

extern const std::string siteURL;
const std::string siteURL = TARSILO_SITE_URL;
