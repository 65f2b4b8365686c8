// Run by the page probe in its own script world once the page has loaded: the navigation's
// milestones, the page's first screen (marks.js) and its first contentful paint, in ms since the
// time origin (an epoch time in ms).
const navigation = performance.getEntriesByType('navigation')[0] || {};
const firstPaint = await new Promise((resolve) => {
  const pick = (entries) => entries.find((entry) => entry.name === 'first-contentful-paint');
  const already = pick(performance.getEntriesByType('paint'));
  if (already) return resolve(already.startTime);
  const timer = setTimeout(() => resolve(null), 5000);
  new PerformanceObserver((list, observer) => {
    const entry = pick(list.getEntries());
    if (!entry) return;
    observer.disconnect();
    clearTimeout(timer);
    resolve(entry.startTime);
  }).observe({ type: 'paint', buffered: true });
});
return JSON.stringify({
  origin: performance.timeOrigin,
  response_end: navigation.responseEnd,
  dom_content_loaded: navigation.domContentLoadedEventEnd,
  load: navigation.loadEventEnd,
  first_screen: (window.__benchMarks || {}).first_screen,
  first_paint: firstPaint,
});
