// A bare WebKitGTK window, the yardstick for the program's own figures:
//   bare_webview show          one window loading one small page; prints
//                              "painted MS" (real-time clock) from the first
//                              frame callback after the page has loaded
//   bare_webview roundtrip N   N message-with-reply round trips, then prints
//                              the median and p99 in microseconds and exits
//   bare_webview keys          a window filling the screen, with the
//                              drawing policy the program sets (no
//                              compositing when the machine has no GPU);
//                              prints "ready" once its
//                              page is shown. F9 sets one attribute that
//                              changes nothing on screen, F10 changes the
//                              background of the whole page; each press is
//                              timed from the keydown listener to the end of
//                              the next frame. Each F10 flips the background
//                              whatever keys came between, so the two keys
//                              can be pressed in turn. q prints the times as JSON
//                              ({"floor":[ms...],"paint":[...]}) and exits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "shell/gtk/render_node.hpp"

static gboolean on_message(WebKitUserContentManager *m, JSCValue *value, WebKitScriptMessageReply *reply, gpointer d) {
  char *text = jsc_value_to_string(value);
  if (strcmp(text, "ready") == 0) {
    printf("ready\n");
    fflush(stdout);
  }
  if (strcmp(text, "painted") == 0) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    printf("painted %.3f\n", t.tv_sec * 1000.0 + t.tv_nsec / 1e6);
    fflush(stdout);
  }
  if (strncmp(text, "result:", 7) == 0) {
    printf("%s\n", text + 7);
    fflush(stdout);
    g_free(text);
    gtk_main_quit();
    return TRUE;
  }
  JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"value\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const char *mode = argc > 1 ? argv[1] : "show";
  int count = argc > 2 ? atoi(argv[2]) : 10000;
  WebKitUserContentManager *ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", NULL);
  g_signal_connect(ucm, "script-message-with-reply-received::bare", G_CALLBACK(on_message), NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  char page[4096];
  if (strcmp(mode, "roundtrip") == 0) {
    snprintf(page, sizeof page,
             "<html><body><script>(async()=>{const h=window.webkit.messageHandlers.bare;const t=[];"
             "for(let d=0;d<%d;d+=50){const s=performance.now();for(let i=0;i<50;i++){JSON.parse(await h.postMessage(JSON.stringify({cmd:'x',args:{}})));}t.push((performance.now()-s)/50);}"
             "t.sort((a,b)=>a-b);const q=(p)=>Math.round(t[Math.min(t.length-1,Math.floor(p*t.length))]*1000);"
             "h.postMessage('result:median_us='+q(0.5)+' p99_us='+q(0.99));})();</script></body></html>",
             count);
  } else if (strcmp(mode, "keys") == 0) {
    gtk_window_maximize(GTK_WINDOW(window));
    if (!vellanes::shell::gtk::has_render_node())
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    snprintf(page, sizeof page,
             "<html><head><title>Bare</title><style>html,body{margin:0;height:100%%;background:#fff}"
             "body[data-paint='1']{background:#fafafa}</style></head><body><script>"
             "const h=window.webkit.messageHandlers.bare;const times={floor:[],paint:[]};let n=0,shade=0;"
             "addEventListener('keydown',(e)=>{"
             "if(e.key==='q'||e.keyCode===81){h.postMessage('result:'+JSON.stringify(times));return;}"
             "const kind=e.key==='F9'||e.keyCode===120?'floor':e.key==='F10'||e.keyCode===121?'paint':null;"
             "if(!kind)return;e.preventDefault();const start=performance.now();"
             "if(kind==='floor')document.body.setAttribute('data-floor',String(++n));"
             "else document.body.setAttribute('data-paint',String(++shade%%2));"
             "requestAnimationFrame(()=>{const c=new MessageChannel();"
             "c.port1.onmessage=()=>times[kind].push(performance.now()-start);c.port2.postMessage(0);});},true);"
             "addEventListener('load',()=>requestAnimationFrame(()=>setTimeout(()=>h.postMessage('ready'),300)));"
             "</script></body></html>");
  } else {
    snprintf(page, sizeof page,
             "<html><head><title>Bare</title></head><body><h1>Bare</h1><script>addEventListener('load',()=>"
             "requestAnimationFrame(()=>window.webkit.messageHandlers.bare.postMessage('painted')));</script></body></html>");
  }
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
