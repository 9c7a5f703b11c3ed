#pragma once

// The reader of Firefox's "places.sqlite". It never opens the browser's file:
// it reads a copy in the temp folder (with the "-wal" file of a running
// browser beside it).
void ReadFirefoxBookmarks();
