package org.qtproject.qt.android.bindings;

import android.app.Activity;

// Desktop stand-in for the activity Qt for Android starts the app in.
public class QtActivity extends Activity {}
