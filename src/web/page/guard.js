// Runs first, from the page's head. A page cut off before its end (an interrupted download)
// has lost the scripts that would say what went wrong, so this one looks, once the page is
// parsed, for the marker that ends it, and says so when it is missing.
"use strict";
document.addEventListener("DOMContentLoaded", () => {
  if (document.getElementById("docview-end")) return;
  window.docviewCutOff = true;
  document.getElementById("page")?.classList.add("nothing-shown");
  const line = document.getElementById("error") || document.body.appendChild(
    document.createElement("div"));
  line.textContent = "This file is damaged: it ends early, as an interrupted download does. " +
    "Download it again. (docview: the end of the page is missing)";
});
