// SPDX-License-Identifier: MIT
#pragma once

// Gives this test process folders of its own: configuration, cache, data, runtime and temporary
// files under one fresh folder made with mkdtemp, removed when the process ends. CTest runs the
// tests of one program as parallel processes; without this they would share settings, the URL
// cache, the instance lock and every socket named in the temporary folder.
//
// A child process started by a test inherits its parent's folders (the parent may point some of
// them elsewhere on purpose), so the call does nothing when the variables are already set up.
void PrepareTestProcessFolders();
