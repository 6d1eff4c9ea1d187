// Registration of the model core and the UI framework's element core under their type names, as
// the programs do at start (each part registers once per process).
#pragma once

// "BOMOBJECT", "object", "Templates", "bomuielement", the commands, data flows, converters,
// "undo_redo", the transactions, the navigation history, the multi-source proxy, the content
// filter accessors, "ML", the settings search and the configuration converter operators.
void RegisterUIFrameworkClasses();
