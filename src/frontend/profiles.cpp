#include "frontend/profiles.h"

KEZ_USER_PROFILE* CurrentUserProfile;
