// The openers of the screens the hosted menu shows.
#pragma once

#include "menu/MenuScreens.h"

namespace vh {

MenuScreens HostMenuScreens();

}  // namespace vh
