import NoSleep from 'nosleep.js';
// The screen is kept awake where the page is the screen itself: in kiosk
// mode, in the bare view and opened as an installed app (display-mode
// standalone or fullscreen). Elsewhere, a laptop's tab say, only when asked
// by "keep the screen awake", a choice this browser remembers for the view.
// It is kept by the Screen Wake Lock API where the page is a secure context
// (localhost); where there is none, or the lock is refused, by nosleep.js,
// whose silent video a browser plays only after a tap. A lock the system
// drops when the page is hidden is taken again when it shows again.
const awake = { lock: null, video: null, kept: false, refused: false, asking: false };
const awakeChoice = document.getElementById('keep-awake');
const AWAKE_CHOICE_KEY = 'lumivane.keep-awake';
const installedApp = ['(display-mode: standalone)', '(display-mode: fullscreen)'].map((query) => matchMedia(query));
const TAP_TO_KEEP_AWAKE = 'screen may sleep: tap to keep it awake';

function showAwake(kept, why) {
  awake.kept = kept;
  document.getElementById('awake').textContent = '\u00b7 ' + (kept ? 'screen kept awake' : why);
}

// Kept awake without asking: the page is the screen itself.
function awakeByItself() {
  const mode = document.body.classList;
  return mode.contains('kiosk') || mode.contains('bare') || installedApp.some((query) => query.matches);
}
const awakeWanted = () => awakeByItself() || awakeChoice.checked;

// nosleep.js takes the wake lock itself wherever the browser has one, and
// makes and plays its video only where it has none: after a refused lock it
// is made, and told, as if there were none.
function withoutWakeLock(use) {
  const wakeLock = Object.getOwnPropertyDescriptor(Navigator.prototype, 'wakeLock');
  if (wakeLock) delete Navigator.prototype.wakeLock;
  try {
    return use();
  } finally {
    if (wakeLock) Object.defineProperty(Navigator.prototype, 'wakeLock', wakeLock);
  }
}

function letSleep() {
  const lock = awake.lock;
  awake.lock = null;
  if (lock) lock.release().catch(() => { /* released already */ });
  if (awake.video && awake.kept) withoutWakeLock(() => awake.video.disable());
  showAwake(false, 'screen may sleep');
}

// `fromTap`: called from a tap, the gesture a browser wants before it plays a
// video, which may then start nosleep.js.
async function keepAwake(fromTap = false) {
  document.getElementById('keep-awake-choice').hidden = awakeByItself();
  if (!awakeWanted()) {
    if (awake.kept || awake.lock) letSleep();
    else showAwake(false, 'screen may sleep');
    return;
  }
  if (document.visibilityState !== 'visible' || awake.kept || awake.asking) return;
  awake.asking = true;
  try {
    if ('wakeLock' in navigator && !awake.refused) {
      try {
        const lock = await navigator.wakeLock.request('screen');
        awake.lock = lock;
        lock.addEventListener('release', () => {
          if (awake.lock !== lock) return;
          awake.lock = null;
          showAwake(false, 'screen may sleep');
        });
        showAwake(true);
        return;
      } catch (e) {
        awake.refused = true;
      }
    }
    if (!awake.video && fromTap) awake.video = withoutWakeLock(() => new NoSleep());
    if (!awake.video) {
      showAwake(false, TAP_TO_KEEP_AWAKE);
      return;
    }
    try {
      await withoutWakeLock(() => awake.video.enable());
      showAwake(true);
    } catch (e) {
      showAwake(false, TAP_TO_KEEP_AWAKE);
    }
  } finally {
    awake.asking = false;
    // The choice may have been taken back while the lock was asked for.
    if (!awakeWanted() && awake.kept) letSleep();
  }
}

// Any tap may be the first, which nosleep.js waits for; ticking "keep the
// screen awake" is one.
function keepAwakeFromTap() {
  if (!awake.kept && awakeWanted()) keepAwake(true);
}

try {
  awakeChoice.checked = localStorage.getItem(AWAKE_CHOICE_KEY) === 'yes';
} catch (e) { /* private mode: not remembered */ }
awakeChoice.addEventListener('change', () => {
  try {
    localStorage.setItem(AWAKE_CHOICE_KEY, awakeChoice.checked ? 'yes' : 'no');
  } catch (e) { /* private mode: not remembered */ }
  keepAwake();
});
// Kiosk mode and the bare view are classes of the page; an installed app's
// display mode may change as it runs.
new MutationObserver(() => keepAwake()).observe(document.body, { attributes: true, attributeFilter: ['class'] });
for (const query of installedApp) query.addEventListener('change', () => keepAwake());
document.addEventListener('click', keepAwakeFromTap);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') keepAwake();
});
// Which keeps the screen awake, for the browser tests: 'wake lock',
// 'nosleep.js' or null.
window.lumivaneAwakeBy = () => (awake.lock ? 'wake lock' : awake.kept && awake.video ? 'nosleep.js' : null);
keepAwake();
