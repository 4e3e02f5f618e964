// The page's script: its modules in the order they start, the live stream
// last. scripts/page-script.mjs bundles it into the one inline script.
import './choices.js';
import './panel.js';
import './wake.js';
import './kiosk.js';
import './timeline.js';
import './clip.js';
import './live.js';
