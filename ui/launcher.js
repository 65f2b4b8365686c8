// Start page: opens the school system at the first saved address that answers (school network
// first, then the internet), and holds the installer's address setup and the staff/customer choice.
(function () {
  "use strict";

  var KEY = "school-addresses";
  var LAN_PROBE_MS = 2500;
  var INTERNET_PROBE_MS = 9000;
  var LAN_TEST_MS = 4000;
  var INTERNET_TEST_MS = 9000;
  var LOGO_MS = 3000;
  var SAVE_HINT = "Type at least one address.";

  var bridge = window.__DESK_BRIDGE;
  var invoke = bridge && bridge.core ? bridge.core.invoke.bind(bridge.core) : null;

  var product = {
    key: "corvena",
    name: "Corvena",
    internet_default: "",
    internet_example: "",
    lan_example: "",
    color: "#1e2a78"
  };
  // The addresses that the computer's administrator set for every user, if any.
  var managed = null;
  var pendingCert = null;
  // Bumped whenever a field's text changes, so that a test of older text writes nothing.
  var edits = { lan: 0, internet: 0 };

  function el(id) {
    return document.getElementById(id);
  }

  // A typed address as origin plus path without trailing "/"; "" when it is empty or does not parse.
  function clean(text) {
    var t = String(text == null ? "" : text).trim();
    if (!t) return "";
    if (!/^https?:\/\//i.test(t)) t = "https://" + t;
    var url;
    try {
      url = new URL(t);
    } catch (e) {
      return "";
    }
    return url.origin + url.pathname.replace(/\/+$/, "");
  }

  // The stored record; anything that is not a JSON object counts as an empty one.
  function load() {
    var record;
    try {
      record = JSON.parse(localStorage.getItem(KEY) || "{}");
    } catch (e) {
      return {};
    }
    return record && typeof record === "object" && !Array.isArray(record) ? record : {};
  }

  function save(record) {
    localStorage.setItem(KEY, JSON.stringify(record));
  }

  // Whether the school system answers at base; any response counts, whatever its status.
  function reachable(base, ms) {
    if (!base) return Promise.resolve(false);
    var abort = new AbortController();
    var timer = setTimeout(function () { abort.abort(); }, ms);
    return fetch(base + "/accounts/login/", {
      mode: "no-cors",
      cache: "no-store",
      credentials: "omit",
      signal: abort.signal
    }).then(
      function () { return true; },
      function () { return false; }
    ).finally(function () { clearTimeout(timer); });
  }

  function show(id) {
    ["connect", "setup", "role"].forEach(function (screen) {
      el(screen).hidden = screen !== id;
    });
  }

  // The stored record; while it has no address, the administrator's addresses, and the sibling
  // product's built-in internet address where those leave it empty.
  function addresses() {
    var record = load();
    if (!record.internet && !record.lan) {
      if (managed) {
        record.lan = clean(managed.lan);
        record.internet = clean(managed.internet);
      }
      if (product.key === "belmora" && !record.internet) {
        record.internet = product.internet_default;
      }
    }
    return record;
  }

  function connect() {
    var record = addresses();
    if (product.key === "belmora" && !record.role) {
      chooseRole();
      return;
    }
    if (!record.lan && !record.internet) {
      setup();
      return;
    }
    show("connect");
    el("failed").hidden = true;
    el("spin").hidden = false;
    reachable(record.lan, LAN_PROBE_MS).then(function (lanAnswers) {
      if (lanAnswers) {
        go(record.lan);
        return;
      }
      return reachable(record.internet, INTERNET_PROBE_MS).then(function (internetAnswers) {
        if (internetAnswers) {
          go(record.internet);
          return;
        }
        el("spin").hidden = true;
        el("failed").hidden = false;
      });
    });
  }

  function go(base) {
    var record = addresses();
    record.last = base;
    save(record);
    location.replace(base + (record.role === "customer" ? "/portal/" : "/"));
  }

  // The school's own logo on the connecting and setup screens. The product icon comes back, once,
  // when the logo fails or has not arrived within LOGO_MS: a server that never answers would
  // otherwise leave an empty circle.
  function schoolLogo() {
    var record = load();
    var base = record.last || record.lan || record.internet;
    if (product.key !== "corvena" || !base) return;
    ["logo", "logo2"].forEach(function (id) {
      var img = el(id);
      var before = img.getAttribute("src");
      var timer;
      function settle() {
        clearTimeout(timer);
        img.removeEventListener("error", restore);
      }
      function restore() {
        settle();
        img.src = before;
      }
      img.addEventListener("error", restore);
      timer = setTimeout(function () {
        if (img.complete && img.naturalWidth) settle();
        else restore();
      }, LOGO_MS);
      img.src = base + "/pwa/icon-192.png";
    });
  }

  function showResult(node, text, look) {
    node.textContent = text;
    node.className = look ? "result " + look : "result";
  }

  function setPlaceholder(input, example) {
    if (example) input.placeholder = "e.g. " + example;
    else input.removeAttribute("placeholder");
  }

  function setup() {
    show("setup");
    var record = addresses();
    el("lan").value = record.lan || "";
    setPlaceholder(el("lan"), product.lan_example);
    el("internet").value = record.internet || product.internet_default || "";
    setPlaceholder(el("internet"), product.internet_example);
  }

  // Whether the field's text is still what it was when `edit` was taken.
  function unchanged(which, edit) {
    return edits[which] === edit;
  }

  // A result belongs to the text that was tested: editing a field clears its result, its trust
  // offer, and the Save hint beside the internet field.
  function edited(which) {
    edits[which]++;
    showResult(el(which + "-result"), "", "");
    if (which === "lan") el("trust").hidden = true;
    var hint = el("internet-result");
    if (hint.textContent === SAVE_HINT) showResult(hint, "", "");
  }

  function test(which) {
    var out = el(which + "-result");
    var base = clean(el(which).value);
    var edit = edits[which];
    if (!base) {
      showResult(out, "Type an address first.", "bad");
      return;
    }
    showResult(out, "Testing…", "");
    reachable(base, which === "lan" ? LAN_TEST_MS : INTERNET_TEST_MS).then(function (answers) {
      if (!unchanged(which, edit)) return;
      showResult(out, answers ? "Answers." : "No answer.", answers ? "ok" : "bad");
      if (which === "lan" && !answers && base.indexOf("https://") === 0 && invoke) offerTrust(base, edit);
    });
  }

  function offerTrust(base, edit) {
    invoke("server_certificate", { address: base }).then(
      function (cert) {
        if (!unchanged("lan", edit)) return;
        pendingCert = cert;
        el("fingerprint").textContent = cert.host + "\n" + "SHA-256 " + cert.sha256;
        el("trust").hidden = false;
      },
      function () {
        if (unchanged("lan", edit)) el("trust").hidden = true;
      }
    );
  }

  function trust() {
    if (!pendingCert || !invoke) return;
    var edit = edits.lan;
    invoke("trust_certificate", { derB64: pendingCert.der_b64 }).then(
      function () {
        if (!unchanged("lan", edit)) return;
        el("trust").hidden = true;
        test("lan");
      },
      function (error) {
        if (unchanged("lan", edit)) showResult(el("lan-result"), String(error), "bad");
      }
    );
  }

  function saveAndOpen(event) {
    event.preventDefault();
    var lan = clean(el("lan").value);
    var internet = clean(el("internet").value);
    if (!lan && !internet) {
      showResult(el("internet-result"), SAVE_HINT, "bad");
      return;
    }
    var record = load();
    record.lan = lan;
    record.internet = internet;
    save(record);
    connect();
  }

  function cancel() {
    history.replaceState(history.state, "", "index.html");
    connect();
  }

  function chooseRole() {
    show("role");
  }

  function pickRole(event) {
    var record = load();
    record.role = event.currentTarget.getAttribute("data-role");
    save(record);
    connect();
  }

  function applyWording() {
    el("role-name").textContent = product.name;
    el("setup-title").textContent = "Server addresses";
    el("setup-intro").textContent = "The app opens " + product.name +
      " on the office network when the server answers there, and over the internet anywhere else.";
  }

  function hasParameter(name) {
    var query = location.search;
    return query.indexOf("?" + name) >= 0 || query.indexOf("&" + name) >= 0;
  }

  function init() {
    document.documentElement.style.setProperty("--brand", product.color);
    document.title = product.name;
    ["logo", "logo2", "logo3"].forEach(function (id) {
      el(id).src = "icon-" + product.key + ".png";
    });
    schoolLogo();

    el("retry").addEventListener("click", connect);
    el("cancel").addEventListener("click", cancel);
    el("test-lan").addEventListener("click", function () { test("lan"); });
    el("test-internet").addEventListener("click", function () { test("internet"); });
    ["lan", "internet"].forEach(function (which) {
      el(which).addEventListener("input", function () { edited(which); });
    });
    el("trust-btn").addEventListener("click", trust);
    el("form").addEventListener("submit", saveAndOpen);
    Array.prototype.forEach.call(document.querySelectorAll(".choice"), function (button) {
      button.addEventListener("click", pickRole);
    });

    if (product.key !== "corvena") applyWording();

    if (hasParameter("setup=1")) setup();
    else if (hasParameter("role=1")) chooseRole();
    else connect();
  }

  function readManaged() {
    return invoke("managed_addresses").then(
      function (value) {
        if (value && typeof value === "object") managed = value;
      },
      function () {}
    );
  }

  if (invoke) {
    invoke("product").then(
      function (record) {
        product = record;
        readManaged().then(init);
      },
      function () { readManaged().then(init); }
    );
  } else {
    init();
  }
})();
