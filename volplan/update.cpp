#include "volplan/update.h"

// Not built yet: operation "1" runs no operation until it is.
void Update_After_Format(const std::string&, const std::string&,
                         const std::string&, const std::string&) {}
