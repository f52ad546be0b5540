import './foundation/theme.css';
import { startApp } from './app/AppRoot';

startApp();
