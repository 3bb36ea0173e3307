#pragma once
// The all-values answer of the page parameters.
struct cJSON;

// Adds every in-memory global parameter to object as a string member, key
// and value as stored (keys upper-cased, placeholders not replaced).
void AddGlobalParasToJson(cJSON* object);
