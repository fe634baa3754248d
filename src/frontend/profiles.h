#pragma once
// User profiles.

struct KEZ_USER_PROFILE;

// The user profile in use.
extern KEZ_USER_PROFILE* CurrentUserProfile;
