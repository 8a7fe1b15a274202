window.__boot = Date.now();
