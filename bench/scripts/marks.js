// Added by the page probe at the start of the page's document, in the probe's own script world
// (the page's DOM, globals of its own): notes when the page first shows one of its screens, that
// is when an element first loses its hidden attribute. The start page does that once it has
// chosen its first screen.
(() => {
  const marks = (window.__benchMarks = {});
  const observer = new MutationObserver((records) => {
    if (records.some((record) => !record.target.hasAttribute('hidden'))) {
      marks.first_screen = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
})();
