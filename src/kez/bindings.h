#pragma once
// Key bindings and the config.cfg binding lines.

// Rewrites config.cfg: the binding lines, then the platform keys.
void SaveConfigCfg();
