#include <../platform/sqlite/SqliteKeyValueStore.h>
