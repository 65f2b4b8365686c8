;
// In-page companion: runs at the creation of every document of the main window, directly behind
// the product marker. In the top-level page it marks the document element with
// data-desktop-app="1", adds the shortcuts F5, Alt+Left, Ctrl+Shift+H and Ctrl+Alt+Shift+F9 and,
// except on the start page, a round back/reload button with a small menu at the bottom left.
// The packaged-origin placeholder in the string literals is filled in when the init script is built.
(function () {
    'use strict';

    var START = "__PACKAGED_ORIGIN__/index.html";
    var BUTTON_ID = 'dv-desk-btn';
    var MENU_ID = 'dv-desk-menu';
    var SVG_NS = 'http://www.w3.org/2000/svg';
    var ICON_PATH = 'M2 6.5a9 9 0 0 1 12 0M4.5 9a5.5 5.5 0 0 1 7 0M7 11.6a2 2 0 0 1 2 0';
    var STYLE =
        '#dv-desk-btn{position:fixed;left:14px;bottom:14px;z-index:2147483000;width:36px;height:36px;' +
        'box-sizing:border-box;margin:0;padding:0;border-radius:50%;border:1px solid rgba(15,23,42,.12);' +
        'background:rgba(255,255,255,.92);box-shadow:0 2px 10px rgba(15,23,42,.12);display:flex;' +
        'align-items:center;justify-content:center;cursor:pointer;opacity:.55;transition:opacity .15s}' +
        '#dv-desk-btn:hover{opacity:1}' +
        '#dv-desk-btn svg{width:18px;height:18px}' +
        '#dv-desk-menu{position:fixed;left:14px;bottom:58px;z-index:2147483000;background:#fff;' +
        'border:1px solid #dfe3ea;border-radius:12px;box-shadow:0 12px 30px rgba(15,23,42,.18);' +
        'padding:6px;font:14px "Segoe UI",system-ui,sans-serif;min-width:230px}' +
        '#dv-desk-menu a{display:flex;justify-content:space-between;gap:16px;padding:9px 12px;' +
        'border-radius:8px;color:#1b2333;text-decoration:none}' +
        '#dv-desk-menu a:hover{background:#f4f6fa}' +
        '#dv-desk-menu a span{font:12px "Segoe UI",sans-serif;color:#5b6475}' +
        '@media (max-width:991.98px){#dv-desk-btn{bottom:84px}#dv-desk-menu{bottom:128px}}' +
        '@media print{#dv-desk-btn,#dv-desk-menu{display:none}}';

    if (window !== window.top) return;

    function mark() {
        var root = document.documentElement;
        if (root) root.setAttribute('data-desktop-app', '1');
    }

    function reload() {
        location.reload();
    }

    function back() {
        history.back();
    }

    function openStart(query) {
        location.href = START + query;
    }

    // First matching row wins: Ctrl+Shift+F5 reloads, Ctrl+Alt+Shift+H opens the start page.
    var SHORTCUTS = [
        [function (e) { return e.key === 'F5'; }, reload],
        [function (e) { return e.altKey && e.key === 'ArrowLeft'; }, back],
        [function (e) { return e.ctrlKey && e.shiftKey && (e.key === 'H' || e.key === 'h'); },
            function () { openStart(''); }],
        [function (e) { return e.ctrlKey && e.altKey && e.shiftKey && e.key === 'F9'; },
            function () { openStart('?setup=1'); }]
    ];

    function onKey(e) {
        for (var i = 0; i < SHORTCUTS.length; i++) {
            if (SHORTCUTS[i][0](e)) {
                e.preventDefault();
                SHORTCUTS[i][1]();
                return;
            }
        }
    }

    function menuEntry(text, hint, action) {
        var link = document.createElement('a');
        link.appendChild(document.createTextNode(text));
        var hintText = document.createElement('span');
        hintText.textContent = hint;
        link.appendChild(hintText);
        if (action) {
            link.href = '#';
            link.addEventListener('click', function (e) {
                e.preventDefault();
                action();
            });
        }
        return link;
    }

    function buildMenu() {
        var menu = document.createElement('div');
        menu.id = MENU_ID;
        var backLink = menuEntry('Back', 'Alt+Left', back);
        backLink.setAttribute('data-back', '');
        menu.appendChild(backLink);
        var reloadLink = menuEntry('Reload', 'F5', reload);
        reloadLink.setAttribute('data-reload', '');
        menu.appendChild(reloadLink);
        if (window.__DESK_PRODUCT === 'belmora') {
            var switchLink = menuEntry('Switch staff / customer', '');
            switchLink.href = START + '?role=1';
            menu.appendChild(switchLink);
        }
        return menu;
    }

    function buildButton() {
        var button = document.createElement('button');
        button.id = BUTTON_ID;
        button.type = 'button';
        button.title = 'Back and reload';
        button.setAttribute('aria-label', 'Back and reload');
        var icon = document.createElementNS(SVG_NS, 'svg');
        icon.setAttribute('viewBox', '0 0 16 16');
        icon.setAttribute('fill', 'none');
        icon.setAttribute('stroke', '#334155');
        icon.setAttribute('stroke-width', '1.6');
        icon.setAttribute('stroke-linecap', 'round');
        icon.setAttribute('aria-hidden', 'true');
        var path = document.createElementNS(SVG_NS, 'path');
        path.setAttribute('d', ICON_PATH);
        icon.appendChild(path);
        button.appendChild(icon);
        return button;
    }

    function addButton() {
        if (document.getElementById(BUTTON_ID) || !document.body) return;

        var style = document.createElement('style');
        style.textContent = STYLE;
        (document.head || document.body).appendChild(style);

        var button = buildButton();
        var menu = null;

        function closeMenu() {
            if (menu) menu.remove();
            menu = null;
        }

        button.addEventListener('click', function () {
            if (menu) {
                closeMenu();
            } else {
                menu = buildMenu();
                document.body.appendChild(menu);
            }
        });

        document.addEventListener('click', function (e) {
            if (menu && !menu.contains(e.target) && !button.contains(e.target)) closeMenu();
        });

        document.body.appendChild(button);
    }

    function ready() {
        mark();
        addButton();
    }

    mark();
    window.addEventListener('keydown', onKey, true);
    if (location.hostname === new URL("__PACKAGED_ORIGIN__").hostname) return;
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready);
    else ready();
})();
