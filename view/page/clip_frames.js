// Which screens a clip shows and for how long, as a browser plays a GIF: its
// delays are whole centiseconds, and a browser shows a frame of 10 ms or less
// for 100 ms. So no frame is shorter than SHORTEST_FRAME_MS, and a screen that
// lasted less (row 1 written, row 2 a few ms later) is never a frame of its
// own: the frame shows the screen that lasted.
export const SHORTEST_FRAME_MS = 20;

// The frames of a clip of `entries` (kept changes, oldest first) shown from
// `start` to `end`: each { entry, from }, its screen shown from `from` until
// the next frame's. A change that comes less than SHORTEST_FRAME_MS into a
// frame takes that frame's place; a last one that short is left out, the
// frame before it lasting to the end.
export function clipFrames(entries, start, end) {
  const frames = [];
  entries.forEach((entry, i) => {
    const from = i === 0 ? start : entry.time;
    const last = frames.at(-1);
    if (last && from - last.from < SHORTEST_FRAME_MS) last.entry = entry;
    else frames.push({ entry, from });
  });
  if (frames.length > 1 && end - frames.at(-1).from < SHORTEST_FRAME_MS) frames.pop();
  return frames;
}

// Each frame's delay in whole centiseconds: every frame's start is rounded
// from the clip's, so that the delays add up to the span within 5 ms however
// many frames there are, and frames SHORTEST_FRAME_MS apart stay 2 apart.
export function frameDelays(frames, start, end) {
  const at = (ms) => Math.round((ms - start) / 10);
  return frames.map((frame, i) => at(i + 1 < frames.length ? frames[i + 1].from : end) - at(frame.from));
}
