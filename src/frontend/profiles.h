#pragma once
// User profiles.

struct KEZ_USER_PROFILE;

// The user profile in use.
extern KEZ_USER_PROFILE* CurrentUserProfile;
// The profile's name (the text at the start of the record, at most 15
// characters); "" for none.
const char* UserProfile_Name(const KEZ_USER_PROFILE* profile);
